// The file-system rules of every layer, written once: which wildcard takes which kind of
// entry, which reason each case fails with, and the order of the questions asked. They run
// over a few calls each layer makes of its OS (a Disk): reach a path, look at a name, list a
// folder, and the calls that change the disk. A layer acts on what it reached (a folder's
// descriptor on POSIX, a full path on Windows); the rules never see which.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvo {

/// How a look takes the last component of a path.
enum class LookAt {
  kEntry,   ///< the entry itself: a link is not looked through (one to a folder counts as a folder)
  kTarget,  ///< what the path leads to, links followed; a closing separator asks for a folder
  kFolder,  ///< as kTarget, for a folder: anything else may be seen as nothing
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

/// The sight of a look that saw nothing there, for `why`: blocked unless the reason says that
/// nothing has the name (Absent), the one reading of every layer.
Sight Unseen(Outcome why);

/// One name as a layer reached it: the folder that holds it, what the layer needs to act on
/// that same entry, and what was last seen there. Each layer derives its own.
class Place {
 public:
  virtual ~Place() = default;
  /// False when a level above the name could not be reached; the sight says why.
  bool reached = true;
  /// True when the last component is a pattern, matched by listing its folder, not looked up.
  bool pattern = false;
  /// True when the path names a folder only by where it stands, in a form of the layer's own
  /// (a bare drive, "C:"), as "." and ".." do on every layer: nothing there is for a delete to take.
  bool bare = false;
  /// The last component as the path, a listing or the rules named it.
  std::wstring last;
  /// What the last look, or the listing that found the name, saw.
  Sight sight;
};

using Places = std::vector<std::unique_ptr<Place>>;

/// A layer's item of a file or folder: its properties, read when asked, and where it lies.
class PlacedItem : public Item {
 public:
  /// The item lies at `place` now, where a move put it.
  virtual void MovedTo(Place& place) = 0;
};

/// The calls a layer makes of its OS for the rules. None throws for a failure on the disk (a
/// look says why in its sight, every other call in its outcome), except the three at the end,
/// which read a file or hand over whole objects of their own.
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
  /// The place of one component `name` inside the folder `folder` names, which a look or a make
  /// saw as a folder; unreached, its sight saying why, when that folder cannot be entered. It
  /// costs the same at any depth: the folder is never reached again by its whole path.
  virtual std::unique_ptr<Place> Inside(Place& folder, const std::wstring& name) = 0;

  /// Deletes a file found by a look or a listing; a read-only one only with `force`.
  virtual Outcome RemoveFile(Place& file, bool force) = 0;
  /// Removes a folder found by a look or a listing with everything in it, read-only entries
  /// only with `force`; a link to a folder goes as the link, and no link is entered.
  virtual Outcome RemoveFolder(Place& folder, bool force) = 0;
  /// Moves an entry a look or a listing found to `to`, never replacing anything there.
  virtual Outcome Move(Place& from, Place& to) = 0;
  /// Moves a file an entry look found onto `to` in one step, replacing the file there; what
  /// was at `to` stays as it was when the move fails.
  virtual Outcome Replace(Place& from, Place& to) = 0;
  /// Makes a folder at a reached place with default security; fails as the system does when
  /// anything has the name. Never looks first: the rules decide when a look is worth it.
  virtual Outcome MakeFolder(Place& place) = 0;
  /// The attribute value of what a reached place leads to; nothing when it cannot be read.
  virtual std::optional<std::int32_t> ReadAttributes(Place& place) = 0;
  /// Writes the attribute value of what a reached place leads to.
  virtual Outcome WriteAttributes(Place& place, std::int32_t value) = 0;
  /// The item of the file or folder a target look found.
  virtual std::unique_ptr<PlacedItem> MakeItem(Place& place) = 0;

  /// The fixed file version `a.b.c.d` of a file a target look found, reached by `path`; empty
  /// when it has none. Throws when it cannot be read.
  virtual std::wstring FileVersion(Place& file, const std::wstring& path) = 0;
  /// Opens a text file as FileSystem::OpenTextFile does; throws when it cannot.
  virtual std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) = 0;
};

/// Makes every missing level of a folder path over `disk`, as FileSystem::MakeFolders does, and
/// says in `made` what it could not make. The place of the deepest level when every level is a
/// folder now, to act on through; nothing otherwise.
std::unique_ptr<Place> MakeFolderPath(Disk& disk, const std::wstring& path, FoldersMade& made);

/// The file-system object: the rules over a layer's disk.
std::unique_ptr<FileSystem> MakeFileSystem(std::unique_ptr<Disk> disk);

}  // namespace korvo
