// Text files of a dry run: checked as the real layer would, their bytes kept as a size in the record.
#include <utility>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/dry_run/overlay_disk.h"
#include "platform/shared/text_stream.h"

namespace korvo {
namespace {

// A text file's bytes, kept as a size in the record; one effect for the whole stream.
class OverlayTextBytes : public TextFileBytes {
 public:
  OverlayTextBytes(OverlayDisk& disk, std::shared_ptr<Overlay> overlay, std::wstring path, std::wstring key,
                   OpenMode mode)
      : disk_(disk), overlay_(std::move(overlay)), path_(std::move(path)), key_(std::move(key)), mode_(mode) {}
  ~OverlayTextBytes() override {
    if (!written_) return;
    Effect effect =
        MakeEffect(mode_ == OpenMode::kReplace ? Effect::Kind::kWriteLines : Effect::Kind::kAppendLines, key_);
    effect.count = lines_;
    overlay_->trace.Would(std::move(effect));
  }
  OverlayTextBytes(const OverlayTextBytes&) = delete;
  OverlayTextBytes& operator=(const OverlayTextBytes&) = delete;

  std::string EncodeLine(const std::wstring& text) override { return DryRunEncodeLine(text, path_); }
  void Replace(const std::string& bytes) override {
    Store(bytes.size());
    lines_ = bytes.empty() ? 0 : lines_ + 1;
  }
  void Append(const std::string& bytes) override {
    auto place = disk_.Reach(key_);
    disk_.Look(*place, LookAt::kEntry);
    const std::uint64_t old = place->sight.kind == EntryKind::kFile ? disk_.FileBytes(Over(*place)) : 0;
    Store(old + bytes.size());
    if (!bytes.empty()) ++lines_;
  }

 private:
  void Store(std::uint64_t size) {
    disk_.StoreFile(key_, size);
    written_ = true;
  }

  OverlayDisk& disk_;
  std::shared_ptr<Overlay> overlay_;
  std::wstring path_;
  std::wstring key_;
  OpenMode mode_;
  std::uint64_t lines_ = 0;
  bool written_ = false;
};

}  // namespace

std::unique_ptr<TextStream> OverlayDisk::OpenTextFile(const std::wstring& path, OpenMode mode, bool create) {
  const wchar_t* operation = L"OpenTextFile";
  const std::wstring key = DryRunPath(path);
  if (key.empty() || ClosesWithSeparator(path)) throw Error(operation, path, Reason::kPathNotFound);
  const Overlay::View view = overlay_->Lookup(key);
  if (view.state == Overlay::View::State::kUntouched || view.state == Overlay::View::State::kBelowOrigin) {
    // The real file and its folder as they stand: the real layer's checks, nothing written.
    DryRunCheckTextFile(view.state == Overlay::View::State::kUntouched ? path : view.real, mode, create);
  } else {
    auto place = Reach(path);
    OverlayPlace& found = Over(*place);
    if (!found.reached) throw Error(operation, path, found.sight.why.Reason());
    Look(found, LookAt::kEntry);
    if (found.sight.kind == EntryKind::kFolder || (found.sight.kind == EntryKind::kFile && ReadOnly(found))) {
      throw Error(operation, path, Reason::kAccessDenied);
    }
    if (found.sight.kind == EntryKind::kNone && !create) throw Error(operation, path, Reason::kFileNotFound);
  }
  return MakeTextStream(path, mode, std::make_unique<OverlayTextBytes>(*this, overlay_, path, key, mode));
}

}  // namespace korvo
