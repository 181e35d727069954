// The Platform, the FileSystem, the Shell and the Registry of every layer: the policy written once over the
// calls each layer defines under the same names (platform/layer.h).
#include <utility>

#include "platform/formats/url_writer.h"
#include "platform/layer.h"

namespace korvo {
namespace {

class LayerShell : public Shell {
 public:
  std::wstring SpecialFolder(const std::wstring& name) override { return SpecialFolderPath(name); }
  void SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) override {
    // Checked before the layer is asked, so a bad hotkey or application ID never creates the file.
    WriteLinkFile(folder, name, LinkFieldsFor(folder + L"\\" + name, properties));
  }
  void SaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties) override {
    // The bytes first, so an icon file the file cannot hold never creates it.
    WriteUrlFile(folder, name, UrlFileBytes(properties));
  }
  std::optional<std::wstring> AssociatedProgram(const std::wstring& path) override {
    return FindAssociatedProgram(path);
  }
};

class LayerRegistry : public Registry {
 public:
  explicit LayerRegistry(std::unique_ptr<RegistryStore> store) : store_(std::move(store)) {}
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

class LayerPlatform : public Platform {
 public:
  LayerPlatform(std::unique_ptr<System> system, std::unique_ptr<TraceOutput> trace)
      : system_(std::move(system)), trace_(std::move(trace)) {}
  std::unique_ptr<FileSystem> CreateFileSystem() override { return korvo::CreateFileSystem(); }
  std::unique_ptr<Shell> CreateShell() override { return korvo::CreateShell(); }
  std::unique_ptr<Registry> CreateRegistry() override { return korvo::CreateRegistry(); }
  System& GetSystem() override { return *system_; }
  Trace& GetTrace() override { return trace_; }

 private:
  std::unique_ptr<System> system_;
  Trace trace_;
};

}  // namespace

std::unique_ptr<FileSystem> CreateFileSystem() { return MakeFileSystem(CreateDisk()); }

std::unique_ptr<Shell> CreateShell() { return std::make_unique<LayerShell>(); }

std::unique_ptr<Registry> CreateRegistry() { return std::make_unique<LayerRegistry>(CreateRegistryStore()); }

std::unique_ptr<Platform> CreatePlatform(std::unique_ptr<System> system, std::unique_ptr<TraceOutput> trace) {
  return std::make_unique<LayerPlatform>(std::move(system), std::move(trace));
}

}  // namespace korvo
