// POSIX: a name as the shared file-system rules hand it to the layer: the folder it was
// reached in, and what a look found there.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/posix/handle_posix.h"
#include "platform/shared/file_rules.h"

namespace korvo {

/// A name as it was reached: the open folder holding it (shared by the matches of one
/// listing), the name in it, and what a look found there.
class PosixPlace : public Place {
 public:
  std::string native;                      ///< the path it was reached by, in its native form
  std::shared_ptr<const UniqueFd> folder;  ///< the folder holding it, a bare path descriptor
  std::string name;                        ///< its name in that folder
  bool folderOnly = false;                 ///< written with a closing separator, or "." or "..": a folder or nothing
  bool folderLink = false;                 ///< a link to a folder: removed as the link, never entered
  struct stat entry {};                    ///< the entry itself, as an entry look found it
  std::shared_ptr<const UniqueFd> target;  ///< what the name leads to, as a target look opened it
  /// Where the target stands: `folder` and `name`, or, when a link led to it, the folder it is in.
  std::shared_ptr<const UniqueFd> targetFolder;
  std::string targetName;  ///< the target's name in targetFolder
};

/// The POSIX disk, making folders with `folderMode` (before the umask): CreateDisk's makes them
/// as every program does, 0777.
std::unique_ptr<Disk> CreatePosixDisk(mode_t folderMode);

/// The POSIX place behind one the rules hold.
inline PosixPlace& Posix(Place& place) { return static_cast<PosixPlace&>(place); }
inline const PosixPlace& Posix(const Place& place) { return static_cast<const PosixPlace&>(place); }

}  // namespace korvo
