// POSIX: what korvo may change in place (mode bits, extended attributes, appends) or read
// to report what a file holds: the entry a look found, opened again through the folder it
// stands in and checked on the very descriptor that is then acted on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/posix/error_posix.h"
#include "platform/posix/handle_posix.h"

namespace korvo {

/// Why `entry` (the status of the descriptor about to be acted on) may not be changed in place
/// nor its contents reported; success when it may. Refused: a file with a second name
/// (kHardLinked), and, in a folder korvo does not trust, a file or folder not owned by that
/// folder's owner (kForeignFile). `folder` is the folder it stands in.
SysResult InPlaceRefusal(int folder, const struct stat& entry);

/// Opens for reading the regular file `name` in `folder`, which must still be the entry `looked`
/// found: never through a link, never blocking, never a FIFO or a device. Succeeds with `out`
/// open once InPlaceRefusal let it (in a folder korvo does not trust; in one it trusts a second
/// name is read as any file), or says why not: kNotRegularFile for anything but a regular file.
SysResult OpenContents(int folder, const std::string& name, const struct stat& looked, UniqueFd& out);

/// An entry opened for a change of its mode or extended attributes.
struct Changeable {
  UniqueFd own;     ///< a descriptor of its own (read or write, a folder's listing), when one could be opened
  int target = -1;  ///< else the bare path descriptor a look opened, named through /proc
  /// The descriptor the calls act on.
  int Fd() const { return own ? own.Get() : target; }
};

/// Opens `target` (a bare path descriptor a look opened) again, for reading its mode and
/// extended attributes: a file through `folder`/`name`, where it stands, without following a
/// link or blocking, and only while that is still `target`; a folder through itself. Other
/// kinds, and a file that cannot be opened, are left to `target`.
Changeable OpenEntry(int target, int folder, const std::string& name);

/// The same for a change: success once InPlaceRefusal let the entry as opened be changed.
SysResult OpenForChange(int target, int folder, const std::string& name, Changeable& out);

/// Sets the mode of an opened entry.
SysResult ChangeMode(const Changeable& entry, mode_t mode);

/// Extended attribute calls on an opened entry, as getxattr, setxattr and removexattr answer;
/// a read gives the value's length in `got`.
SysResult GetAttribute(const Changeable& entry, const char* name, void* value, std::size_t size, std::size_t& got);
SysResult SetAttribute(const Changeable& entry, const char* name, const void* value, std::size_t size);
SysResult RemoveAttribute(const Changeable& entry, const char* name);

/// Sets the mode of the entry a bare path descriptor names, where the system gives a call for
/// that (Linux 6.6), else through /proc.
SysResult ChangeModeOfPath(int pathFd, mode_t mode);

}  // namespace korvo
