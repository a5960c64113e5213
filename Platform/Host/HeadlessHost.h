#pragma once
// The host without a display, for tests, the render tool and a headless run of the app: nothing
// is drawn on screen; a run waits for SIGINT, SIGTERM or SIGHUP (sleeping, no busy loop), keeping
// animations and timers going meanwhile, then terminates the application. SIGUSR1 and the
// kernel's memory pressure reports send memory warnings; SIGUSR2 only wakes the loop.

#include "UIApplicationHost.h"

#include <atomic>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

class HeadlessHost : public UIApplicationHost {
public:
    // WaitForSignals blocks the terminating signals in the calling thread (and the threads it
    // starts later), so that run() can wait for them: make the host before any other thread
    // starts. A host that is never run (the test harness's) leaves the signals alone.
    enum class Signals { WaitForSignals, LeaveAlone };
    explicit HeadlessHost(Signals signals = Signals::WaitForSignals);
    ~HeadlessHost() override;

    int run(UIApplication& application) override;
    void stop() override;
    void setNeedsRedraw() override;

    // Text input and the clipboards are kept here, so that tests can see what a window host
    // would have been asked and play an input method's part.
    void startTextInput(CGRect caretRect) override;
    void stopTextInput() override;
    void updateTextInputRect(CGRect caretRect) override;
    std::optional<std::string> clipboardText() override { return clipboard_; }
    void setClipboardText(const std::string& utf8) override { clipboard_ = utf8; }
    std::optional<std::string> primarySelectionText() override { return primarySelection_; }
    void setPrimarySelectionText(const std::string& utf8) override { primarySelection_ = utf8; }

    bool isTextInputActive() const { return textInputActive_; }
    // The candidate window's place as last given (start or update).
    CGRect textInputRect() const { return textInputRect_; }
    // Every call in order: "start x,y,w,h", "update x,y,w,h", "stop".
    const std::vector<std::string>& textInputCalls() const { return textInputCalls_; }
    // What another program put there (none: empty).
    void setClipboardFromOutside(std::optional<std::string> utf8) { clipboard_ = std::move(utf8); }
    void setPrimarySelectionFromOutside(std::optional<std::string> utf8) { primarySelection_ = std::move(utf8); }

private:
    bool textInputActive_ = false;
    CGRect textInputRect_{};
    std::vector<std::string> textInputCalls_;
    std::optional<std::string> clipboard_;
    std::optional<std::string> primarySelection_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> pressureReported_{false};
    pthread_t runThread_{};
};
