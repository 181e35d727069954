// POSIX: the shell object, composed of the shortcut writers and the registry store.
#include "platform/posix/platform_posix.h"
#include "platform/posix/registry_posix.h"
#include "platform/posix/shortcuts_posix.h"

namespace korvo {
namespace {

class PosixShell : public Shell {
 public:
  std::wstring SpecialFolders(const std::wstring& name) override { return PosixSpecialFolder(name); }
  void SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) override {
    PosixSaveLink(folder, name, properties);
  }
  void SaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties) override {
    PosixSaveUrl(folder, name, properties);
  }
  std::wstring RegRead(const std::wstring& name) override { return registry_.Read(name); }
  void RegWrite(const std::wstring& name, const RegValue& value, const std::wstring& type) override {
    registry_.Write(name, value, type);
  }
  void RegDelete(const std::wstring& name) override { registry_.Delete(name); }

 private:
  PosixRegistry registry_;
};

}  // namespace

std::unique_ptr<Shell> CreatePosixShell() { return std::make_unique<PosixShell>(); }

}  // namespace korvo
