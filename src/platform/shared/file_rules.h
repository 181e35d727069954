// The file-system rules of every layer, written once: which wildcard takes which kind of
// entry, which reason each case fails with, and the order of the questions asked. They run
// over a few calls each layer makes of its OS (a Disk): reach a path, look at a name, list a
// folder, and the calls that change the disk. A layer acts on what it reached (a folder's
// descriptor on POSIX, a full path on Windows); the rules never see which.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvo {

/// How a look takes the last component of a path.
enum class LookAt {
  kEntry,   ///< the entry itself: a link is not looked through (one to a folder counts as a folder)
  kTarget,  ///< what the path leads to, links followed; a closing separator asks for a folder
  kFolder,  ///< as kTarget, and only a folder is seen
};

/// What a look at one name saw.
struct Sight {
  EntryKind kind = EntryKind::kNone;
  /// For kNone, why nothing was seen: kFileNotFound where the name is free, kPathNotFound where a
  /// level above it is missing, or the reason the name could not be looked at.
  Outcome why = Outcome(Reason::kFileNotFound);
  /// For kNone: the name could not be looked at (a link refused, no permission), as opposed to
  /// nothing being there.
  bool blocked = false;
};

/// One name as a layer reached it: the folder that holds it, what the layer needs to act on
/// that same entry, and what was last seen there. Each layer derives its own.
class Place {
 public:
  virtual ~Place() = default;
  /// False when a level above the name could not be reached; the sight says why.
  bool reached = true;
  /// True when the last component is a pattern, matched by listing its folder, not looked up.
  bool pattern = false;
  /// True when the last component names a folder only by where it stands ("." or "..", or a
  /// bare drive): nothing there is for a delete to take.
  bool bare = false;
  /// What the last look, or the listing that found the name, saw.
  Sight sight;
};

using Places = std::vector<std::unique_ptr<Place>>;

/// The calls a layer makes of its OS for the rules. None throws for a failure on the disk: a
/// look says why in its sight, every other call in its outcome.
class Disk {
 public:
  virtual ~Disk() = default;
  /// Reaches the folder holding the path's last component, without looking at that name.
  virtual std::unique_ptr<Place> Reach(const std::wstring& path) = 0;
  /// Looks at a reached place's name and sets its sight.
  virtual void Look(Place& place, LookAt how) = 0;
  /// Adds the entries of a pattern place's folder whose names match it and that are of `kind`
  /// (a file or a folder), each with its sight. A pattern that matches nothing is no failure.
  virtual Outcome List(Place& pattern, EntryKind kind, Places& matches) = 0;
  /// Deletes a file found by a look or a listing; a read-only one only with `force`.
  virtual Outcome RemoveFile(Place& file, bool force) = 0;
  /// Removes a folder found by a look or a listing with everything in it, read-only entries
  /// only with `force`; a link to a folder goes as the link, and no link is entered.
  virtual Outcome RemoveFolder(Place& folder, bool force) = 0;
};

/// FileSystem::DeleteFile over a layer's disk.
void DeleteFiles(Disk& disk, const std::wstring& path, bool force);
/// FileSystem::DeleteFolder over a layer's disk.
void DeleteFolders(Disk& disk, const std::wstring& path, bool force);

}  // namespace korvo
