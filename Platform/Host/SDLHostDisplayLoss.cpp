// A lost X connection (the server killed, the session ended) is fatal in Xlib: it calls its I/O
// error handler and then exits the process, so control never comes back to the loop and the
// application would end without its termination. The host puts its own handler first while the
// window runs: it ends the application as a quit does (applicationWillTerminate, where the app
// saves; file I/O only), with the window treated as gone so that nothing in the termination draws
// or talks to the server; then it ends the process itself, with the application's exit status (0
// when the events were saved, 1 when they could not be), as a quit would: Xlib's own handler would
// exit with status 1 whatever the save did, which says the events were lost. Should the termination
// reach the dead connection again, the handler that was there (Xlib's, which prints the reason and
// exits) takes over. Threads that wake the loop through SDL touch the connection too: one that meets
// the loss first waits for the loop's thread, which meets it next (or has ended its run, when the
// waiting thread ends the process with the run's status), so that the termination always runs on
// the loop's thread, and only once.
//
// libX11 is the one SDL loaded (opened here without loading it anew), as the desktop scale does:
// the host needs no link to it. On Wayland SDL itself turns a lost connection into SDL_QUIT,
// which takes the normal quit path.

#include "SDLHost.h"

#include "NSLocalizedString.h"
#include "NSLog.h"
#include "UIApplication.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>

namespace {
using IOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);

std::atomic<SDLHost*> watchingHost{nullptr};
std::atomic<bool> connectionLostHandled{false};
IOErrorHandler previousHandler = nullptr;
SetIOErrorHandler setHandler = nullptr;

int onConnectionLost(void* display)
{
    SDLHost* host = watchingHost.load();
    // Another thread (one waking the loop through SDL) met the dead connection first: the loop's
    // own thread ends the process, as it meets the connection itself or ends its run.
    if (host && !host->isLoopThread()) host->waitForTheLoopToEnd();
    // Once only: should anything in the termination reach the dead connection again, Xlib comes
    // back here, and that must not start a second termination inside the first.
    if (host && !connectionLostHandled.exchange(true)) {
        int status = host->displayConnectionLost();
        // Ended here, without running other threads' or static objects' teardown on top of the
        // threads still running (the events are saved): what goes is only the streams' buffers.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return previousHandler ? previousHandler(display) : 0;
}
}  // namespace

void SDLHost::watchDisplayConnection(UIApplication& application)
{
    application_ = &application;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return;
    setHandler = reinterpret_cast<SetIOErrorHandler>(::dlsym(library, "XSetIOErrorHandler"));
    // The library stays open while the handler is in it.
    if (!setHandler) {
        ::dlclose(library);
        return;
    }
    x11Library_ = library;
    watchingHost.store(this);
    connectionLostHandled.store(false);
    previousHandler = setHandler(onConnectionLost);
}

void SDLHost::unwatchDisplayConnection()
{
    if (x11Library_) {
        // Only our own handler is taken back: one put after it stays.
        IOErrorHandler current = setHandler(previousHandler);
        if (current != onConnectionLost) setHandler(current);
        watchingHost.store(nullptr);
        previousHandler = nullptr;
        setHandler = nullptr;
        ::dlclose(x11Library_);
        x11Library_ = nullptr;
    }
    application_ = nullptr;
}

bool SDLHost::isLoopThread() const { return std::this_thread::get_id() == loopThread_; }

void SDLHost::waitForTheLoopToEnd()
{
    displayLost_.store(true);
    for (;;) {
        if (runEnded_.load()) {
            std::fflush(nullptr);
            std::_Exit(endedStatus_.load());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int SDLHost::displayConnectionLost()
{
    displayLost_.store(true);
    running_ = false;
    NSLog(NSLocalizedString("The connection to the display was lost: ending as on a quit"));
    if (!application_) return 1;
    application_->terminate();
    return application_->exitStatus();
}
