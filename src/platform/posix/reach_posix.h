// POSIX: paths reached one level at a time from folder descriptors, links
// followed only where that keeps korvo in one owner's hands.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/error_posix.h"
#include "platform/posix/handle_posix.h"

namespace korvo {

/// Where a link may lead korvo.
enum class LinkLead {
  kNowhere,    ///< not followed at all
  kAnywhere,   ///< followed wherever it leads
  kOwnersOwn,  ///< followed only into what the link's own owner owns
};

/// Where the link `link` standing in `folder` may lead. A link is judged by the
/// folder it stands in, not by its own owner: whoever may rename into a folder
/// may have put a link of root's there, under any name. In a trusted folder a
/// link of root's or of korvo's own user leads anywhere, another user's only
/// into that user's own files; in a folder of another user's only that user's
/// own link, into that user's own files; in a folder of root's (or korvo's) that
/// others may write without the sticky bit, no link. In a sticky folder anyone
/// may write, only korvo's own links and the folder owner's, as the kernel's
/// protected_symlinks has it.
LinkLead MayLead(const struct stat& folder, const struct stat& link);

/// Whether a folder is korvo's to trust: owned by root or by korvo's own user, and
/// writable by no one else unless the sticky bit is set (which alone stops the
/// others renaming in there what they do not own). A link or a file in any other
/// folder may have been put there, under that name, by someone else.
bool TrustedFolder(const struct stat& folder);

/// Adds the components of the native path `path` to `parts` as ReachParent takes
/// them, by text: "." dropped, ".." folding away the component before it; a ".."
/// that climbs above a relative path's start stays, one above the root goes.
/// Returns the fewest components `parts` held on the way: how many of those it
/// held before still lead the way.
std::size_t FoldPath(std::vector<std::string>& parts, std::string_view path, bool absolute);

/// A path's last component and the open folder that holds it.
struct Reached {
  UniqueFd folder;   ///< the folder, a bare path descriptor (O_PATH)
  std::string name;  ///< the last component; "." when the path names a folder as a whole ("/", ".")
};

/// Reaches the folder holding the last component of a native path, from the
/// current folder (or the root), one level at a time: "." and ".." are taken
/// by text as Windows takes them (leading ".." of a relative path excepted),
/// and a link along the way is followed only where MayLead lets it lead.
/// A relative path starts at `from` when it names an open folder. Fails with
/// kUnsafeLink for a link the rule does not let lead on.
SysResult ReachParent(const std::string& native, Reached& out, int from = AT_FDCWD);

/// ReachParent, or the operation fails; a missing level is a missing path.
Reached ParentOf(const std::string& native, const wchar_t* operation, const std::wstring& subject);

/// Opens what a native path names, as a bare path descriptor. A link as the
/// last component is followed (under the same rule) when `follow` is set, else
/// the link itself is opened; a closing separator asks for a folder and follows.
SysResult ReachEntry(const std::string& native, bool follow, UniqueFd& out, int from = AT_FDCWD);

/// Opens `name`, one component, in an open folder as ReachEntry opens a last component; a link
/// where a folder is asked for and links are not followed fails with kLinkInPath.
/// When a link was followed to a file, `stands` (if given) receives the folder the file stands
/// in and its name there; otherwise it is left empty: the file stands at `folderFd`/`name`.
SysResult ReachChild(int folderFd, const std::string& name, bool follow, bool folder, UniqueFd& out,
                     Reached* stands = nullptr);

/// Opens a folder's entries for reading (a directory stream, fchmod) through
/// its bare path descriptor.
SysResult OpenForListing(int pathFd, UniqueFd& out);

}  // namespace korvo
