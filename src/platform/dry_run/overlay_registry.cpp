// The registry store of a dry run.
#include "platform/dry_run/overlay_registry.h"

#include <utility>

#include "platform/shared/registry_name.h"
#include "platform/shared/registry_value.h"

namespace korvo {
namespace {

// The registry store of a dry run: values the batch wrote or deleted answer from the record.
class OverlayRegistryStore : public RegistryStore {
 public:
  OverlayRegistryStore(std::shared_ptr<Overlay> overlay, std::unique_ptr<RegistryReads> real)
      : overlay_(std::move(overlay)), real_(std::move(real)) {}

  // A record entry for the folded key and value name wins. An empty entry marks a value the batch
  // deleted. Without an entry, a deleted key or any deleted ancestor hides the real value.
  std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) override {
    const auto found = overlay_->values.find({KeyOf(parsed), FoldRegistryName(parsed.valueName)});
    if (found != overlay_->values.end()) {
      if (!found->second) throw Error(L"RegRead", name, Reason::kFileNotFound);
      return found->second;
    }
    if (KeyGone(parsed)) throw Error(L"RegRead", name, Reason::kFileNotFound);
    return real_->Read(name, parsed);
  }

  void Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) override {
    // The key and its parents exist from now on.
    std::wstring key = KeyOf(parsed);
    // Marks the key and each ancestor live, trimming at the last backslash. The loop stops once
    // the last backslash is at or before the root part. For "V:R\a\b" it records "V:R\a\b" and
    // "V:R\a", but not "V:R". A key that is only its root is recorded itself.
    for (std::wstring at = key;; at = at.substr(0, at.rfind(L'\\'))) {
      overlay_->deletedKeys.erase(at);
      overlay_->madeKeys.insert(at);
      if (at.rfind(L'\\') == std::wstring::npos || at.rfind(L'\\') <= RootLength(at)) break;
    }
    // Stored under the same folded pair Read looks up, so a later Read answers from the record.
    overlay_->values[{key, FoldRegistryName(parsed.valueName)}] = data;
    // The trace carries the value's text, or an empty string when it has none, plus the type's
    // name.
    Effect effect = MakeEffect(Effect::Kind::kSetRegistryValue, name, RegistryValueText(data).value_or(std::wstring()));
    effect.type = TypeName(data.type);
    overlay_->trace.Would(std::move(effect));
  }

  void Delete(const std::wstring& name, const RegistryName& parsed) override {
    const std::wstring key = KeyOf(parsed);
    if (!parsed.namesKey) {
      // There when it reads, whatever its type.
      try {
        // Reading first makes a missing value, or one under a deleted key, fail here. Read's
        // reason is kept but the failure is re-raised as RegDelete.
        Read(name, parsed);
      } catch (const Error& failure) {
        throw Error(L"RegDelete", name, failure.Reason(), failure.Detail());
      }
      // An empty entry rather than an erase, so later Reads fail instead of falling through to the
      // real store.
      overlay_->values[{key, FoldRegistryName(parsed.valueName)}] = std::nullopt;
      Effect effect = MakeEffect(Effect::Kind::kDeleteRegistryValue, name);
      overlay_->trace.Would(std::move(effect));
      return;
    }
    if (KeyGone(parsed)) throw Error(L"RegDelete", name, Reason::kFileNotFound);
    // Refuses when any key the batch made strictly below this one, matched by the key plus a
    // backslash, is still live.
    for (const auto& made : overlay_->madeKeys) {
      if (made.size() > key.size() && made.starts_with(key + L"\\") && !KeyGoneAt(made)) {
        throw Error(L"RegDelete", name, Reason::kAccessDenied);
      }
    }
    overlay_->deletedKeys.insert(key);
    overlay_->madeKeys.erase(key);
    // Erases only values stored at exactly this key.
    for (auto it = overlay_->values.begin(); it != overlay_->values.end();) {
      it = it->first.first == key ? overlay_->values.erase(it) : std::next(it);
    }
    Effect effect = MakeEffect(Effect::Kind::kDeleteRegistryKey, name);
    overlay_->trace.Would(std::move(effect));
  }

 private:
  static std::wstring KeyOf(const RegistryName& parsed) {
    std::wstring key = std::to_wstring(static_cast<int>(parsed.view)) + L":" + RegistryRootName(parsed.root);
    if (!parsed.keyPath.empty()) key += L"\\" + parsed.keyPath;
    return FoldRegistryName(key);
  }
  // The index of the first backslash, which is the end of the "view:root" part; the whole length
  // when there is none.
  static std::size_t RootLength(const std::wstring& key) {
    const std::size_t at = key.find(L'\\');
    return at == std::wstring::npos ? key.size() : at;
  }
  bool KeyGoneAt(const std::wstring& key) const {
    // Walks from the key up through each ancestor, trimming at the last backslash. It is true at
    // the first level found deleted and false once no backslash is left.
    for (std::wstring at = key;; at = at.substr(0, at.rfind(L'\\'))) {
      if (overlay_->deletedKeys.count(at) != 0) return true;
      if (at.rfind(L'\\') == std::wstring::npos) return false;
    }
  }
  bool KeyGone(const RegistryName& parsed) const { return KeyGoneAt(KeyOf(parsed)); }
  // Names the trace shows for each type; an unlisted type gives an empty name.
  static std::wstring TypeName(RegistryType type) {
    switch (type) {
      case RegistryType::kString: return L"REG_SZ";
      case RegistryType::kExpandString: return L"REG_EXPAND_SZ";
      case RegistryType::kBinary: return L"REG_BINARY";
      case RegistryType::kDword: return L"REG_DWORD";
      case RegistryType::kQword: return L"REG_QWORD";
    }
    return {};
  }

  std::shared_ptr<Overlay> overlay_;
  std::unique_ptr<RegistryReads> real_;
};

}  // namespace

std::unique_ptr<RegistryStore> MakeOverlayRegistryStore(std::shared_ptr<Overlay> overlay,
                                                        std::unique_ptr<RegistryReads> real) {
  return std::make_unique<OverlayRegistryStore>(std::move(overlay), std::move(real));
}

}  // namespace korvo
