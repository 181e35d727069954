// The disk a dry run's file-system rules run over: the record's answers where the batch
// changed something, the real layer's where not; changes go into the record and the trace.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dry_run/overlay.h"
#include "platform/dry_run/real_reads.h"
#include "platform/shared/file_rules.h"

namespace korvo {

/// A name as the overlay disk reached it.
class OverlayPlace : public Place {
 public:
  std::wstring path;            ///< as handed over
  std::wstring key;             ///< its absolute form; empty: it has none, and the real layer answers alone
  std::wstring name;            ///< the last component
  std::unique_ptr<Place> real;  ///< the real entry it reads as, when there is one
  bool recorded = false;        ///< the record holds the entry: `kind` is its kind
  EntryKind kind = EntryKind::kNone;
  bool closing = false;      ///< written with a closing separator
  Overlay::Position at;      ///< where the record has the entry (with a key)
  Overlay::Position folder;  ///< where the record has its folder (with a key)
};

/// The overlay's own place behind a Place the overlay disk handed out.
inline OverlayPlace& Over(Place& place) { return static_cast<OverlayPlace&>(place); }
inline const OverlayPlace& Over(const Place& place) { return static_cast<const OverlayPlace&>(place); }

/// True when the path ends with a separator of either form.
inline bool ClosesWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

/// The disk over the record and the real layer's questions.
class OverlayDisk : public Disk {
 public:
  OverlayDisk(std::shared_ptr<Overlay> overlay, std::unique_ptr<DiskReads> real)
      : overlay_(std::move(overlay)), real_(std::move(real)) {}

  std::unique_ptr<Place> Reach(const std::wstring& path) override;
  void Look(Place& place, LookAt how) override;
  Outcome List(Place& pattern, EntryKind kind, Places& matches) override;
  /// One step from where the record has the folder when the name is plain: the same cost at any depth.
  std::unique_ptr<Place> Inside(Place& folder, const std::wstring& name) override;
  Outcome RemoveFile(Place& file, bool force) override;
  Outcome RemoveFolder(Place& folder, bool force) override;
  Outcome Move(Place& from, Place& to) override;
  Outcome Replace(Place& from, Place& to) override;
  std::optional<std::int32_t> ReadAttributes(Place& place) override;
  Outcome WriteAttributes(Place& place, std::int32_t value) override;
  std::unique_ptr<PlacedItem> MakeItem(Place& place) override;
  std::wstring FileVersion(Place& file, const std::wstring& path) override;
  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override;

  /// Makes one folder level at a reached place, recorded through where the record has its
  /// folder; the place then holds the folder.
  Outcome MakeFolder(Place& place) override;

  /// The place of `name` inside a folder place, one step from where the record has the folder;
  /// reached by `path` as Reach does where the name is not plain.
  std::unique_ptr<OverlayPlace> InsidePlace(OverlayPlace& folder, const std::wstring& name, const std::wstring& path);
  /// Makes `place` the place of a plain `name` inside a folder place with a key, reached by `path`.
  void StepInto(OverlayPlace& place, const OverlayPlace& folder, std::wstring_view name, std::wstring_view path);

  /// The total size of the files below a folder, as the batch left them.
  std::uint64_t TreeBytes(const std::wstring& key);
  /// The size of one file, as the batch left it.
  std::uint64_t FileBytes(OverlayPlace& file);
  /// Records a file the batch wrote at `key`, `size` bytes long, in place of whatever it was; a
  /// file that stood there keeps its origin.
  void StoreFile(const std::wstring& key, std::uint64_t size);
  /// The record the disk writes into.
  Overlay& Record() { return *overlay_; }

 private:
  // Where the path stands: the record's answer where it has one, the real layer's where not.
  void Fill(OverlayPlace& place);
  // MakeFolder of a place without closing separators.
  Outcome MakeFolderAt(OverlayPlace& place);
  std::unique_ptr<OverlayPlace> ReachPlace(const std::wstring& path);
  static void CopyReached(OverlayPlace& place);
  // The real path an entry reads as.
  std::wstring RealPath(const OverlayPlace& place) const;
  // The record's entry for a place, made from the real one when the record holds none yet.
  Overlay::Node Recorded(const OverlayPlace& place, EntryKind kind) const;
  bool ReadOnly(OverlayPlace& place);
  void Would(Effect::Kind kind, const std::wstring& subject);
  // The entries of one kind inside a folder, as the batch left it.
  Places Entries(const std::wstring& folder, EntryKind kind);
  // A folder's read-only check first, then its files, then its folders, then the folder itself:
  // the order a removal meets them in. A failure keeps what was removed before it.
  Outcome RemoveTree(OverlayPlace& folder, bool force);

  std::shared_ptr<Overlay> overlay_;
  std::unique_ptr<DiskReads> real_;
};

/// The item of an entry the overlay disk found at `key`; `real` is the real entry's item, if any,
/// and `untouched` says the batch changed nothing at, above or below it.
std::unique_ptr<PlacedItem> MakeOverlayItem(OverlayDisk& disk, std::wstring key, bool folder, bool untouched,
                                            std::unique_ptr<PlacedItem> real);

/// The disk a dry run's file-system rules run over: reads from `real`, writes into the record.
std::unique_ptr<Disk> MakeOverlayDisk(std::shared_ptr<Overlay> overlay, std::unique_ptr<DiskReads> real);

}  // namespace korvo
