#include "NotificationTestServer.h"

#include <gio/gio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirelda::test {

namespace {

constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "</interface></node>";

}  // namespace

PrivateSessionBus::PrivateSessionBus()
{
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        // Its complaint that it may not raise its file limit is noise here.
        if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    address_ = line;
    if (!address_.empty()) environment_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
}

PrivateSessionBus::~PrivateSessionBus()
{
    environment_.reset();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

NotificationServer::NotificationServer(const std::string& address)
{
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
}

NotificationServer::~NotificationServer()
{
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
}

std::vector<ShownNotification> NotificationServer::shown()
{
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<unsigned> NotificationServer::closed()
{
    std::lock_guard lock(mutex_);
    return closed_;
}

void NotificationServer::invoke(unsigned id, const std::string& action)
{
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, action.c_str()), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void NotificationServer::run(const std::string& address)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {reinterpret_cast<GDBusInterfaceMethodCallFunc>(&NotificationServer::call),
                                                    nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            serving_ = result == 1;
            g_variant_unref(reply);
        }
    }
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

void NotificationServer::call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                              void* parameterData, void* invocationData, void* data)
{
    auto* self = static_cast<NotificationServer*>(data);
    auto* parameters = static_cast<GVariant*>(parameterData);
    auto* invocation = static_cast<GDBusMethodInvocation*>(invocationData);
    if (std::string(method) == "CloseNotification") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        {
            std::lock_guard lock(self->mutex_);
            self->closed_.push_back(id);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (std::string(method) != "Notify") return;
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    ShownNotification shown{0, summary, body, {}};
    const gchar* action;
    while (g_variant_iter_next(actions, "&s", &action)) shown.actions.push_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    {
        std::lock_guard lock(self->mutex_);
        shown.id = static_cast<unsigned>(self->shown_.size() + 1);
        self->shown_.push_back(shown);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
}

}  // namespace mirelda::test
