#pragma once
// Signals as bytes on a pipe, so that a loop can sleep in poll() until one arrives or
// something else wakes it, and so that no work happens inside a signal handler.

#include <initializer_list>
#include <vector>

#include <signal.h>

class SDLHostSignalPipe {
public:
    // Catches the given signals, except those the process was started with ignored (nohup's
    // SIGHUP, a background job's SIGINT): the user asked for those not to end it. The previous
    // handlers come back at destruction. One pipe at a time per process.
    explicit SDLHostSignalPipe(std::initializer_list<int> signals);
    ~SDLHostSignalPipe();
    SDLHostSignalPipe(const SDLHostSignalPipe&) = delete;
    SDLHostSignalPipe& operator=(const SDLHostSignalPipe&) = delete;

    bool isOpen() const { return readFd_ >= 0; }
    // What wait() saw.
    enum class Result { Timeout, Woken, Signal };
    // Sleeps up to timeoutMs (negative: without end) for a signal or a wake(). On Signal,
    // *signalNumbers names those that came, in order (several may arrive together).
    Result wait(int timeoutMs, std::vector<int>* signalNumbers = nullptr);
    // Wakes a wait() from any thread (async-signal-safe).
    void wake();

private:
    struct Installed {
        int signal;
        struct sigaction previous;
    };
    int readFd_ = -1;
    int writeFd_ = -1;
    std::vector<Installed> installed_;
};
