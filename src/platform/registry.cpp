#include "platform/registry.h"

#include <utility>

namespace korvo {
namespace {

class SharedRegistry : public Registry {
 public:
  explicit SharedRegistry(std::unique_ptr<RegistryStore> store) : store_(std::move(store)) {}
  std::wstring Read(const std::wstring& name) override {
    const RegistryName parsed = ParseRegistryName(name, L"RegRead");
    const auto stored = store_->Read(name, parsed);
    auto text = stored ? RegistryValueText(*stored) : std::nullopt;
    if (!text) throw Error(L"RegRead", name, Reason::kTypeMismatch);
    return std::move(*text);
  }
  void Write(const std::wstring& name, const RegValue& value, RegistryType type) override {
    const RegistryName parsed = ParseRegistryName(name, L"RegWrite");
    store_->Write(name, parsed, PrepareRegistryWrite(name, value, type));
  }
  void Delete(const std::wstring& name) override {
    const RegistryName parsed = ParseRegistryName(name, L"RegDelete");
    // A root can never be deleted, whatever the store holds.
    if (parsed.namesKey && parsed.keyPath.empty()) throw Error(L"RegDelete", name, Reason::kAccessDenied);
    store_->Delete(name, parsed);
  }

 private:
  std::unique_ptr<RegistryStore> store_;
};

}  // namespace

std::unique_ptr<Registry> CreateRegistry(std::unique_ptr<RegistryStore> store) {
  return std::make_unique<SharedRegistry>(std::move(store));
}

}  // namespace korvo
