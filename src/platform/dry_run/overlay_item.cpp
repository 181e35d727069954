// The items of a dry run's disk.
#include <utility>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/dry_run/overlay_disk.h"

namespace korvo {
namespace {

// An item: the real one's properties where the entry is real, the record's where the batch changed it.
class OverlayItem : public PlacedItem {
 public:
  // Keeps a copy of the record's path style. With `untouched` true and a real item present, the
  // real item answers every query.
  OverlayItem(OverlayDisk& disk, std::wstring key, bool folder, bool untouched, std::unique_ptr<PlacedItem> real)
      : disk_(disk),
        style_(disk.Record().style),
        key_(std::move(key)),
        folder_(folder),
        untouched_(untouched),
        real_(std::move(real)) {}
  // Goes to the real item only while the entry is untouched and has one; otherwise the key
  // answers, and after MovedTo that is the destination's key.
  std::wstring Path() override { return untouched_ && real_ ? real_->Path() : key_; }
  std::wstring Name() override { return untouched_ && real_ ? real_->Name() : std::wstring(style_.LastName(key_)); }
  std::wstring ParentFolder() override {
    if (untouched_ && real_) return real_->ParentFolder();
    std::wstring parent(style_.Parent(key_));
    // A parent as long as the key means Parent removed nothing, so the key is a root with no
    // folder above it.
    if (parent.size() == key_.size()) throw Error(L"ParentFolder", key_, Reason::kNoParentFolder);
    return parent;
  }
  // Dates and type still come from any real item, even after a move or change; an entry with no
  // real item reports the dry run's current date.
  std::wstring DateCreated() override { return real_ ? real_->DateCreated() : DryRunDateNow(); }
  std::wstring DateLastModified() override { return real_ ? real_->DateLastModified() : DryRunDateNow(); }
  std::wstring DateLastAccessed() override { return real_ ? real_->DateLastAccessed() : DryRunDateNow(); }
  std::wstring Type() override { return real_ ? real_->Type() : std::wstring(); }
  std::wstring Size() override;
  // Only the key and `untouched` change here; `real_` is kept, so later dates still read from the
  // entry before the move.
  void MovedTo(Place& place) override {
    key_ = Over(place).key;
    untouched_ = false;
  }

 private:
  OverlayDisk& disk_;
  PathStyle style_;
  std::wstring key_;
  bool folder_;
  bool untouched_;
  std::unique_ptr<PlacedItem> real_;
};

// A changed folder sums the files below it in the batch's state. A changed file is reached again
// by its key so FileBytes sees its recorded size.
std::wstring OverlayItem::Size() {
  if (untouched_ && real_) return real_->Size();
  if (folder_) return std::to_wstring(disk_.TreeBytes(key_));
  auto place = disk_.Reach(key_);
  return std::to_wstring(disk_.FileBytes(Over(*place)));
}

}  // namespace

std::unique_ptr<PlacedItem> MakeOverlayItem(OverlayDisk& disk, std::wstring key, bool folder, bool untouched,
                                            std::unique_ptr<PlacedItem> real) {
  return std::make_unique<OverlayItem>(disk, std::move(key), folder, untouched, std::move(real));
}

}  // namespace korvo
