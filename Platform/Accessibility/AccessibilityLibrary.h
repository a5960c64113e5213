#pragma once
// ATK and its bridge to the accessibility bus, loaded when the window first goes on the bus rather
// than linked: a session without the bus (or a run that never opens a window) doesn't map them and
// the AT-SPI client they bring, and one with it loads them after the first frame. The functions of
// theirs that the bridge calls are defined here, each handing the call to the library loaded.

#include <string>

struct AccessibilityLibrary {
    // Loads the libraries once for the process; false, with why, where they cannot be (not
    // installed, or without one of the functions), and nothing of theirs may then be called.
    static bool load(std::string* error = nullptr);
};
