// POSIX: paths reached one level at a time from folder descriptors, links
// followed only where that keeps korvo in one owner's hands.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/posix/handle_posix.h"

namespace korvo {

/// Whether a link owned by `linkOwner` may be followed to what is owned by
/// `targetOwner`: a link of root's or of korvo's own user always; another
/// user's only to that user's own files and folders.
bool SafeToFollow(uid_t linkOwner, uid_t targetOwner);

/// Whether a folder is korvo's to trust: owned by root or by korvo's own user, and
/// writable by no one else unless the sticky bit is set (which alone stops the
/// others renaming in there what they do not own). A link or a file in any other
/// folder may have been put there, under that name, by someone else.
bool TrustedFolder(const struct stat& folder);

/// A path's last component and the open folder that holds it.
struct Reached {
  UniqueFd folder;   ///< the folder, a bare path descriptor (O_PATH)
  std::string name;  ///< the last component; "." when the path names a folder as a whole ("/", ".")
};

/// Reaches the folder holding the last component of a native path, from the
/// current folder (or the root), one level at a time: "." and ".." are taken
/// by text as Windows takes them (leading ".." of a relative path excepted),
/// and a link along the way is followed only when SafeToFollow allows it.
/// A relative path starts at `from` when it names an open folder. Returns 0,
/// or why not: an errno value, or kUnsafeLink.
int ReachParent(const std::string& native, Reached& out, int from = AT_FDCWD);

/// ReachParent, or the operation fails; a missing level is a missing path.
Reached ParentOf(const std::string& native, const wchar_t* operation, const std::wstring& subject);

/// Opens what a native path names, as a bare path descriptor. A link as the
/// last component is followed (under the same rule) when `follow` is set, else
/// the link itself is opened; a closing separator asks for a folder and follows.
int ReachEntry(const std::string& native, bool follow, UniqueFd& out, int from = AT_FDCWD);

/// Opens `name`, one component, in an open folder as ReachEntry opens a last component.
/// When a link was followed to a file, `stands` (if given) receives the folder the file stands
/// in and its name there; otherwise it is left empty: the file stands at `folderFd`/`name`.
int ReachChild(int folderFd, const std::string& name, bool follow, bool folder, UniqueFd& out,
               Reached* stands = nullptr);

/// Opens a folder's entries for reading (a directory stream, fchmod) through
/// its bare path descriptor; -1 with errno set when it cannot.
int OpenForListing(int pathFd);

}  // namespace korvo
