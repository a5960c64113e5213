#pragma once
// Replaces a file only once its new contents are complete and on disk, so that a crash, a full
// disk or a kill at any moment leaves either the old file or the new one, never a mixture.
// Every file-system call goes through NSFileSystem::defaultFileSystem().

#include <optional>
#include <string>
#include <string_view>

class NSAtomicFileWriter {
public:
    // Writes a temporary file beside the target, named "." + name + ".tmp-" + six letters or
    // digits, flushes it, renames it over the target and flushes the folder. A new file gets the
    // mode a plain creation gives (0666 less the umask); a replaced one keeps its permission bits,
    // and its owner and group where the saver may give them (root may; a user may keep the group).
    // Where no file is at the target but one is at attributesFrom (a copy of the original, read in
    // its place), the new file takes that one's bits, owner and group instead. When path is
    // a symbolic link, the file it leads to is replaced, beside itself, and the link stays. On failure
    // before the rename the temporary file is removed and the target is untouched; error (when
    // given) then names the step, the file and the system's reason, and errno holds that reason. A failed flush of the folder
    // after the rename is also reported as a failure: the new file is in place but may not survive
    // a power loss.
    static bool writeData(std::string_view data, const std::string& path, std::string* error = nullptr,
                          const std::optional<std::string>& attributesFrom = std::nullopt);

    // Where a write to path lands: path itself or, when it is a symbolic link, the file the chain of
    // links ends at (which may not exist). None with errno set for a chain that does not end.
    static std::optional<std::string> destination(const std::string& path);

    // Gives the file that path leads to (through any symbolic links) a second name beside it: its
    // own name followed by suffix. A hard link, so that the file itself stays in place, whole, and
    // nothing is copied; where the file system or the system's rules refuse the link (no hard
    // links there, another user's file), a copy with its permission bits, flushed. Never replaces
    // anything: none with errno EEXIST when the name is taken. The new path; none with errno set
    // and error (when given) naming the file and the system's reason otherwise.
    static std::optional<std::string> keepCopy(const std::string& path, const std::string& suffix,
                                               std::string* error = nullptr);

    // Removes the temporary files an interrupted writeData left beside the target (the file a link
    // leads to); returns how many.
    static int removeStaleTemporaryFiles(const std::string& path);

    // True when name is one of the temporary names writeData uses for a target called targetName.
    static bool isTemporaryFileName(std::string_view name, std::string_view targetName);
};
