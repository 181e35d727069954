// POSIX: file copies and moves between file systems, and renames that never replace.
#pragma once

#include <string>

#include "platform/posix/error_posix.h"

namespace korvo {

/// Copies everything from `from` to `to` (both open), then owner, group, extended
/// attributes, mode and times, and flushes `to` to disk; a failure is the first one met. Where the owner (or group)
/// cannot be kept, the copy loses the set-user-ID (or set-group-ID) bit.
SysResult CopyFileContents(int from, int to);

/// Whether a file moved to another file system may take the place of an existing name.
enum class Placing { kNoReplace, kReplace };

/// Moves a regular file to another file system: a complete, flushed copy under a
/// temporary name in the destination folder is renamed onto its name, then the source
/// is removed from its folder while its name still holds the copied file (else
/// EBUSY, and it stays). Anything but a regular file gives EXDEV and stays where it is.
/// A failure leaves `to` as it was and no temporary file.
SysResult MoveAcross(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                     Placing placing);

/// Renames without ever replacing an existing entry; fails EEXIST when the
/// destination exists, EXDEV across file systems.
SysResult RenameNoReplace(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

/// Moves the entry `fromName` of one open folder to `toName` in another, never replacing anything; across file
/// systems a file is copied then removed, a folder fails "cannot move to another drive".
SysResult MovePosixEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

}  // namespace korvo
