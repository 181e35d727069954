// Windows: the shell object, composed of the shortcut writers and the registry.
#include "platform/win32/platform_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/shortcuts_win32.h"

namespace korvo {
namespace {

class Win32Shell : public Shell {
 public:
  std::wstring SpecialFolders(const std::wstring& name) override { return Win32SpecialFolder(name); }
  void SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) override {
    Win32SaveLink(folder, name, properties);
  }
  void SaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties) override {
    Win32SaveUrl(folder, name, properties);
  }
  std::wstring RegRead(const std::wstring& name) override { return registry_.Read(name); }
  void RegWrite(const std::wstring& name, const RegValue& value, const std::wstring& type) override {
    registry_.Write(name, value, type);
  }
  void RegDelete(const std::wstring& name) override { registry_.Delete(name); }

 private:
  Win32Registry registry_;
};

}  // namespace

std::unique_ptr<Shell> CreateWin32Shell() { return std::make_unique<Win32Shell>(); }

}  // namespace korvo
