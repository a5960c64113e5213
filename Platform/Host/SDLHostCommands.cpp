// Command lines from another start of the app, through the activation socket, and files dropped
// on the window: both handed to the application on the main loop.

#include "SDLHost.h"

#include "HostActivation.h"
#include "NSLog.h"
#include "NSURL.h"
#include "UIApplication.h"

#include <SDL.h>

#include <charconv>
#include <chrono>
#include <future>

namespace {
// How long another start waits for its command to run (an import of a large file included),
// and how long the listener waits for the main loop to run it.
constexpr double kCommandTimeoutSeconds = 300;
}  // namespace

struct SDLHost::PendingCommand {
    std::vector<std::string> arguments;
    std::promise<std::optional<UIApplicationCommandReply>> reply;
};

std::optional<UIApplicationCommandReply> SDLHost::runCommandLineInRunningInstance(
    const std::string& address, const std::vector<std::string>& arguments)
{
    auto answer = HostActivation::runCommand(address, arguments, kCommandTimeoutSeconds + 5);
    if (!answer) return std::nullopt;
    // "<status> <message>"
    UIApplicationCommandReply reply;
    auto space = answer->find(' ');
    const char* begin = answer->data();
    auto [end, failure] = std::from_chars(begin, begin + std::min(space, answer->size()), reply.status);
    if (failure != std::errc() || space == std::string::npos) return std::nullopt;
    reply.message = answer->substr(space + 1);
    return reply;
}

std::optional<std::string> SDLHost::runCommandFromAnotherStart(const std::vector<std::string>& arguments)
{
    auto pending = std::make_shared<PendingCommand>();
    pending->arguments = arguments;
    auto future = pending->reply.get_future();
    {
        std::lock_guard lock(commandsMutex_);
        if (!takingCommands_) return std::nullopt;
        pendingCommands_.push_back(pending);
    }
    SDL_Event event{};
    event.type = wakeEventType_;
    event.user.code = commandEventCode;
    if (SDL_PushEvent(&event) != 1) {
        std::lock_guard lock(commandsMutex_);
        std::erase(pendingCommands_, pending);
        return std::nullopt;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kCommandTimeoutSeconds);
    if (future.wait_until(deadline) != std::future_status::ready) return std::nullopt;
    auto reply = future.get();
    if (!reply) return std::nullopt;
    // A command finishing later answers when it does, off the main loop's turn.
    if (reply->later) {
        auto later = reply->later;
        if (later->wait_until(deadline) != std::future_status::ready) return std::nullopt;
        reply = later->get();
    }
    return std::to_string(reply->status) + " " + reply->message;
}

void SDLHost::runPendingCommands(UIApplication& application)
{
    std::vector<std::shared_ptr<PendingCommand>> commands;
    {
        std::lock_guard lock(commandsMutex_);
        commands.swap(pendingCommands_);
    }
    for (const auto& command : commands) command->reply.set_value(application.runCommandLine(command->arguments));
}

void SDLHost::refusePendingCommands()
{
    std::lock_guard lock(commandsMutex_);
    takingCommands_ = false;
    for (const auto& command : pendingCommands_) command->reply.set_value(std::nullopt);
    pendingCommands_.clear();
}

void SDLHost::handleDrop(const SDL_Event& event, UIApplication& application)
{
    char* file = event.drop.file;
    if (!file) return;
    std::string path = file;
    SDL_free(file);
    if (!application.openURL(NSURL::fileURLWithPath(path))) NSLogFormat("Dropped %s: the app takes no such file", path.c_str());
}
