// Windows: special folders and shortcut files.
#include "platform/win32/shortcuts_win32.h"

#include "platform/win32/windows_api.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "platform/formats/lnk_writer.h"
#include "platform/win32/special_folders_win32.h"
#include "platform/formats/url_writer.h"
#include "platform/win32/com_win32.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/text_file_win32.h"

namespace korvo {
namespace {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return pointer_; }
  void** PutVoid() { return reinterpret_cast<void**>(&pointer_); }

 private:
  T* pointer_ = nullptr;
};

void Check(HRESULT result, const std::wstring& path) {
  if (FAILED(result)) throw ComError(L"SaveLink", path, result);
}

}  // namespace

std::wstring Win32SpecialFolder(const std::wstring& name) {
  const auto csidl = SpecialFolderCsidl(name);
  if (!csidl) throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
  wchar_t buffer[MAX_PATH] = {};
  const HRESULT result = SHGetFolderPathW(nullptr, *csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  // S_FALSE: a folder this system knows of but does not have.
  if (result != S_OK || buffer[0] == L'\0') throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
  std::wstring path = buffer;
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

void Win32SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) {
  const std::wstring path = folder + L"\\" + name;
  const auto fields = ToLnkFields(properties);
  if (!fields) throw Error(L"SaveLink", path, Reason::kInvalidHotkey, properties.hotkey);
  const Win32FolderLevels levels(L"SaveLink", folder, name);
  const ComScope com;
  Check(com.Failure(), path);
  ComPtr<IShellLinkW> link;
  Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()), path);
  Check(link->SetShowCmd(static_cast<int>(fields->showCommand)), path);
  // A new link has no hotkey, target, icon, description or folder: empty texts leave them so.
  if (fields->hotkey != 0) Check(link->SetHotkey(fields->hotkey), path);
  if (!fields->target.empty()) Check(link->SetPath(fields->target.c_str()), path);
  if (!fields->iconPath.empty()) Check(link->SetIconLocation(fields->iconPath.c_str(), fields->iconIndex), path);
  if (!fields->description.empty()) Check(link->SetDescription(fields->description.c_str()), path);
  if (!fields->workingDirectory.empty()) Check(link->SetWorkingDirectory(fields->workingDirectory.c_str()), path);
  ComPtr<IPersistFile> file;
  Check(link->QueryInterface(IID_IPersistFile, file.PutVoid()), path);
  // Saved beside its final name, so that whatever the link records about its own folder holds there too.
  Win32ReplaceFile(L"SaveLink", path, levels.FullPath(),
                   [&](const std::wstring& temporary) { Check(file->Save(temporary.c_str(), FALSE), path); });
}

void Win32SaveUrl(const std::wstring& folder, const std::wstring& name, const std::wstring& url) {
  const std::wstring path = folder + L"\\" + name;
  const Win32FolderLevels levels(L"SaveUrl", folder, name);
  Win32ReplaceFileBytes(L"SaveUrl", path, levels.FullPath(), UrlFileBytes(url));
}

}  // namespace korvo
