#include "platform/shell.h"

#include <utility>

#include "platform/formats/url_writer.h"

namespace korvo {
namespace {

class SharedShell : public Shell {
 public:
  explicit SharedShell(std::unique_ptr<ShellCalls> calls) : calls_(std::move(calls)) {}
  std::wstring SpecialFolder(const std::wstring& name) override { return calls_->SpecialFolderPath(name); }
  void SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) override {
    // Checked before the platform is asked, so a bad hotkey or application ID never creates the file.
    calls_->WriteLinkFile(folder, name, LinkFieldsFor(folder + L"\\" + name, properties));
  }
  void SaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties) override {
    // The bytes first, so an icon file the file cannot hold never creates it.
    calls_->WriteUrlFile(folder, name, UrlFileBytes(properties));
  }
  std::optional<std::wstring> AssociatedProgram(const std::wstring& path) override {
    return calls_->FindAssociatedProgram(path);
  }

 private:
  std::unique_ptr<ShellCalls> calls_;
};

}  // namespace

std::unique_ptr<Shell> CreateShell(std::unique_ptr<ShellCalls> calls) {
  return std::make_unique<SharedShell>(std::move(calls));
}

}  // namespace korvo
