#pragma once
// Path strings and the user's standard folders.

#include <string>
#include <vector>

enum NSSearchPathDirectory : unsigned {
    NSDocumentDirectory = 9,
    // What the desktop keeps of a run for the next one (a window's size and place): Mirelda's
    // folder under the XDG state home.
    NSApplicationStateDirectory = 100,
};

enum NSSearchPathDomainMask : unsigned {
    NSUserDomainMask = 1,
};

// "a/b" + "c" is "a/b/c"; separators are not doubled, and an empty path gives the component alone.
std::string stringByAppendingPathComponent(const std::string& path, const std::string& component);

// Makes the folder at path and any missing above it, private to the user (0700) as the XDG
// base-directory rules ask of folders made for them. False with error (when given) naming the
// folder that could not be made and the system's reason.
bool NSCreatePrivateFolders(const std::string& path, std::string* error = nullptr);

// A leading "~" or "~/..." becomes the home folder; anything else is returned as it is.
std::string stringByExpandingTildeInPath(const std::string& path);

// $HOME, or the password database's entry when HOME is unset or empty.
std::string NSHomeDirectory();

// The documents folder is Mirelda's folder under the XDG data home ($XDG_DATA_HOME/mirelda, by
// default ~/.local/share/mirelda), the state folder the same under the XDG state home
// ($XDG_STATE_HOME/mirelda, by default ~/.local/state/mirelda); each is made (mode 0700) when missing. Without expandTilde the
// default location keeps its "~". Other folders or domains give an empty list.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool expandTilde);
