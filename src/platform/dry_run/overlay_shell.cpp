// The shell calls of a dry run.
#include "platform/dry_run/overlay_shell.h"

#include <utility>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/dry_run/overlay_disk.h"
#include "platform/formats/lnk_writer.h"
#include "text/text.h"

namespace korvo {
namespace {

// The shell's calls of a dry run: the real layer's lookups, shortcut files into the record.
class OverlayShellCalls : public ShellCalls {
 public:
  // `disk_` is built over the same record, so the checks see the batch's earlier changes and
  // StoreFile writes where the other overlay parts read.
  OverlayShellCalls(const std::shared_ptr<Overlay>& overlay, ShellReads real, std::unique_ptr<DiskReads> disk)
      : overlay_(overlay), real_(std::move(real)), disk_(overlay, std::move(disk)) {}

  // These lookups change nothing, so they go straight to the real layer.
  std::wstring SpecialFolderPath(const std::wstring& name) override { return real_.specialFolderPath(name); }
  std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) override {
    return real_.findAssociatedProgram(path);
  }

  void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields) override {
    // Serialised only for its byte count and to refuse overlong text before any path check.
    // Nothing else keeps the bytes.
    const auto bytes = WriteLnk(fields);
    if (!bytes) throw Error(L"SaveLink", folder + L"\\" + name, Reason::kTextTooLong);
    const std::wstring key = Check(L"SaveLink", folder, name);
    Effect effect = MakeEffect(Effect::Kind::kWriteShortcut, key);
    // The trace is written before the file is stored; a failed Check leaves neither.
    effect.count = SetFields(fields);
    overlay_->trace.Would(std::move(effect));
    disk_.StoreFile(key, bytes->size());
  }

  void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) override {
    const std::wstring key = Check(L"SaveUrl", folder, name);
    Effect effect = MakeEffect(Effect::Kind::kWriteUrl, key);
    // For a URL file the effect counts bytes rather than fields.
    effect.count = bytes.size();
    overlay_->trace.Would(std::move(effect));
    disk_.StoreFile(key, bytes.size());
  }

 private:
  // The named folder must be one, every level of `name` a folder, and the file no folder.
  std::wstring Check(const wchar_t* operation, const std::wstring& folder, const std::wstring& name) {
    const std::wstring path = folder + L"\\" + name;
    std::wstring key = DryRunPath(path);
    // An empty key means the path has no absolute form.
    if (key.empty()) throw Error(operation, path, Reason::kPathNotFound);
    // No folder is the root of the drive, where the real run writes such a shortcut.
    std::wstring level = folder.empty() ? key.substr(0, overlay_->style.RootLength(key)) : folder;
    const auto levels = text::Split(name, L"\\");
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
      if (Kind(level) != EntryKind::kFolder) throw Error(operation, path, Reason::kPathNotFound);
      if (level.back() != L'\\' && level.back() != overlay_->style.Separator()) level += L'\\';
      level += levels[i];
    }
    if (Kind(level) != EntryKind::kFolder) throw Error(operation, path, Reason::kPathNotFound);
    // Writing over an existing folder is refused as access denied, not as not found.
    if (Kind(path) == EntryKind::kFolder) throw Error(operation, path, Reason::kAccessDenied);
    // An outcome that tests false is a refusal; its reason becomes the error.
    if (Outcome refused = DryRunNameRefusal(overlay_->LastName(key)); !refused) {
      throw Error(operation, path, refused.Reason());
    }
    return key;
  }

  EntryKind Kind(const std::wstring& path) {
    auto place = disk_.Reach(path);
    // An unreached path counts as no entry, so the callers report it as not found.
    if (!place->reached) return EntryKind::kNone;
    disk_.Look(*place, LookAt::kEntry);
    return place->sight.kind;
  }

  // Counts text fields that are not empty, plus icon index, hotkey and run-as-user when set, and a
  // show command other than 1. Target and arguments set with show command 7 gives 3.
  static std::uint64_t SetFields(const LnkFields& fields) {
    std::uint64_t count = 0;
    for (const std::wstring* textField : {&fields.target, &fields.workingDirectory, &fields.description,
                                          &fields.iconPath, &fields.arguments, &fields.appUserModelId}) {
      count += textField->empty() ? 0 : 1;
    }
    count += fields.iconIndex != 0 ? 1 : 0;
    count += fields.showCommand != 1 ? 1 : 0;
    count += fields.hotkey != 0 ? 1 : 0;
    count += fields.runAsUser ? 1 : 0;
    return count;
  }

  std::shared_ptr<Overlay> overlay_;
  ShellReads real_;
  OverlayDisk disk_;
};

}  // namespace

std::unique_ptr<ShellCalls> MakeOverlayShellCalls(const std::shared_ptr<Overlay>& overlay, ShellReads real,
                                                  std::unique_ptr<DiskReads> disk) {
  return std::make_unique<OverlayShellCalls>(overlay, std::move(real), std::move(disk));
}

}  // namespace korvo
