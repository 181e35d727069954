// The Platform of every OS layer, and its FileSystem, Shell and Registry: the shared rules over the
// calls each layer defines under the same names (platform/layer.h).
#include "platform/layer.h"

#include <utility>

#include "platform/dry_run/dry_run.h"
#include "platform/dry_run/dry_run_layer.h"

namespace korvo {
namespace {

class LayerShellCalls : public ShellCalls {
 public:
  std::wstring SpecialFolderPath(const std::wstring& name) override { return korvo::SpecialFolderPath(name); }
  void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields) override {
    korvo::WriteLinkFile(folder, name, fields);
  }
  void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) override {
    korvo::WriteUrlFile(folder, name, bytes);
  }
  std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) override {
    return korvo::FindAssociatedProgram(path);
  }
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

std::unique_ptr<Shell> CreateShell() { return CreateShell(std::make_unique<LayerShellCalls>()); }

std::unique_ptr<Registry> CreateRegistry() { return CreateRegistry(CreateRegistryStore()); }

std::unique_ptr<Platform> CreatePlatform(std::unique_ptr<System> system, std::unique_ptr<TraceOutput> trace,
                                         bool dryRun) {
  if (dryRun) {
    // The layer's questions only: a dry run is handed none of its changing calls.
    RealLayer real;
    real.disk = [] { return std::make_unique<DiskReads>(CreateDisk()); };
    real.registry = [] { return std::make_unique<RegistryReads>(DryRunRegistryStore()); };
    real.shell.specialFolderPath = [](const std::wstring& name) { return korvo::SpecialFolderPath(name); };
    real.shell.findAssociatedProgram = [](const std::wstring& path) { return korvo::FindAssociatedProgram(path); };
    return CreateDryRunPlatform(std::move(real), std::move(system), std::move(trace));
  }
  return std::make_unique<LayerPlatform>(std::move(system), std::move(trace));
}

}  // namespace korvo
