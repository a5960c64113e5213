#include "DesktopNotificationPresenter.h"
#include "NSLocalizedString.h"

#include "NSLog.h"

#include <gio/gio.h>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

struct PendingNotify {
    std::weak_ptr<DesktopNotificationPresenter> presenter;
    std::shared_ptr<DesktopNotificationPresenter::Shown> shown;
};

}  // namespace

std::shared_ptr<DesktopNotificationPresenter> DesktopNotificationPresenter::presenterForReminders(
    std::weak_ptr<ToDoReminders> reminders)
{
    // A connection of its own rather than GLib's shared one: the bus address is read at each start.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* connection =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, &error)
                : nullptr;
    g_free(address);
    if (!connection) {
        NSLog(NSLocalizedStringWithArgument("Reminders are not shown: no session bus (%s)",
                                            error ? error->message : NSLocalizedString("unknown error")));
        if (error) g_error_free(error);
        return nullptr;
    }
    return std::make_shared<DesktopNotificationPresenter>(connection, std::move(reminders));
}

DesktopNotificationPresenter::DesktopNotificationPresenter(GDBusConnection* connection,
                                                           std::weak_ptr<ToDoReminders> reminders)
    : connection_(connection), reminders_(std::move(reminders))
{
    for (auto [signal, subscription] : {std::pair{"ActionInvoked", &actionSubscription_},
                                        std::pair{"NotificationClosed", &closedSubscription_}})
        *subscription = g_dbus_connection_signal_subscribe(
            connection_, kService, kService, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            reinterpret_cast<GDBusSignalCallback>(&DesktopNotificationPresenter::signalReceived), this, nullptr);
}

DesktopNotificationPresenter::~DesktopNotificationPresenter()
{
    for (unsigned subscription : {actionSubscription_, closedSubscription_})
        if (subscription) g_dbus_connection_signal_unsubscribe(connection_, subscription);
    // What was sent (a withdrawal at quit) reaches the bus before the connection goes.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
    g_object_unref(connection_);
}

void DesktopNotificationPresenter::showReminder(const ToDoReminder& reminder)
{
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", NSLocalizedString("Open").c_str());
    if (!reminder.uid.empty()) {
        g_variant_builder_add(&actions, "s", "complete");
        g_variant_builder_add(&actions, "s", NSLocalizedString("Mark Completed").c_str());
    }
    g_variant_builder_add(&actions, "s", "open");
    g_variant_builder_add(&actions, "s", NSLocalizedString("Open").c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("mirelda"));
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("reminder"));
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", "Mirelda", 0u, "mirelda", reminder.summary.c_str(),
                                         reminder.body.c_str(), &actions, &hints, -1);
    auto shown = std::make_shared<Shown>(Shown{reminder.uid, {reminder.events.begin(), reminder.events.end()}});
    if (!reminder.uid.empty()) shown->events.insert(reminder.uid);
    pending_.push_back(shown);
    auto* pending = new PendingNotify{weak_from_this(), shown};
    g_dbus_connection_call(connection_, kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           reinterpret_cast<GAsyncReadyCallback>(&DesktopNotificationPresenter::notifyDidReply),
                           pending);
}

void DesktopNotificationPresenter::notifyDidReply(void* source, void* result, void* data)
{
    std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(static_cast<GDBusConnection*>(source),
                                                    static_cast<GAsyncResult*>(result), &error);
    auto presenter = pending->presenter.lock();
    if (presenter) std::erase(presenter->pending_, pending->shown);
    if (!reply) {
        if (presenter && !presenter->toldNoService_) {
            presenter->toldNoService_ = true;
            NSLog(NSLocalizedStringWithArgument("Reminders are not shown: no desktop notification service answered (%s)",
                                                error ? error->message : NSLocalizedString("unknown error")));
        }
        if (error) g_error_free(error);
        return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    if (!presenter) return;
    // Withdrawn while on its way: it goes at once.
    if (pending->shown->events.empty()) presenter->close(id);
    else presenter->shown_[id] = *pending->shown;
}

void DesktopNotificationPresenter::withdrawReminders(const std::vector<std::string>& uids)
{
    for (const auto& uid : uids) {
        for (auto& pending : pending_) pending->events.erase(uid);
        for (auto shown = shown_.begin(); shown != shown_.end();) {
            shown->second.events.erase(uid);
            if (!shown->second.events.empty()) {
                ++shown;
                continue;
            }
            unsigned id = shown->first;
            shown = shown_.erase(shown);
            close(id);
        }
    }
}

void DesktopNotificationPresenter::withdrawAllReminders()
{
    for (auto& pending : pending_) pending->events.clear();
    auto shown = std::exchange(shown_, {});
    for (const auto& [id, unused] : shown) close(id);
}

void DesktopNotificationPresenter::close(unsigned id)
{
    g_dbus_connection_call(connection_, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", id),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

void DesktopNotificationPresenter::signalReceived(GDBusConnection*, const char*, const char*, const char*,
                                                  const char* signal, void* parameters, void* data)
{
    auto* presenter = static_cast<DesktopNotificationPresenter*>(data);
    guint32 id = 0;
    if (std::string(signal) == "NotificationClosed") {
        g_variant_get(static_cast<GVariant*>(parameters), "(uu)", &id, nullptr);
        presenter->shown_.erase(id);
        return;
    }
    const char* action = nullptr;
    g_variant_get(static_cast<GVariant*>(parameters), "(u&s)", &id, &action);
    auto shown = presenter->shown_.find(id);
    auto reminders = presenter->reminders_.lock();
    if (shown == presenter->shown_.end() || !reminders || !action) return;
    std::string uid = shown->second.uid;
    if (std::string(action) == "complete") reminders->markCompleted(uid);
    else if (std::string(action) == "open" || std::string(action) == "default") reminders->open(uid);
}
