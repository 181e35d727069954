// Windows: shortcut files, the .lnk through the shell's own link object.
#include "platform/win32/windows_api.h"

#include "platform/win32/library_win32.h"

#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/layer.h"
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
  T* Get() const { return pointer_; }
  void** PutVoid() { return reinterpret_cast<void**>(&pointer_); }

 private:
  T* pointer_ = nullptr;
};

void Check(HRESULT result, const std::wstring& path) {
  if (FAILED(result)) throw ComError(L"SaveLink", path, result);
}

// PKEY_AppUserModel_ID, spelt out so that no property-key library is needed.
constexpr PROPERTYKEY kAppUserModelIdKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// "Run as administrator": a link flag, kept beside the flags the link already has.
void SetRunAsUser(IShellLinkW& link, const std::wstring& path) {
  ComPtr<IShellLinkDataList> data;
  Check(link.QueryInterface(IID_IShellLinkDataList, data.PutVoid()), path);
  DWORD flags = 0;
  Check(data->GetFlags(&flags), path);
  Check(data->SetFlags(flags | SLDF_RUNAS_USER), path);
}

// The ID as a string property of the link's own property store, committed so that Save writes it.
void SetAppUserModelId(IShellLinkW& link, const std::wstring& id, const std::wstring& path) {
  ComPtr<IPropertyStore> store;
  Check(link.QueryInterface(IID_IPropertyStore, store.PutVoid()), path);
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_LPWSTR;
  value.pwszVal = const_cast<wchar_t*>(id.c_str());  // SetValue copies it
  Check(store->SetValue(kAppUserModelIdKey, value), path);
  Check(store->Commit(), path);
}

// IPersistFile::Save takes no path of MAX_PATH or more (Windows refuses it): the link is saved
// under a unique name in the temporary folder and moved onto `fullPath` in one step; that
// file never outlives a failure.
void SaveThroughShortFolder(IPersistFile& file, const std::wstring& fullPath, const std::wstring& path) {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH - 14) throw Error(L"SaveLink", path, Reason::kNameTooLong);
  wchar_t temporary[MAX_PATH] = {};
  if (GetTempFileNameW(folder, L"kvo", 0, temporary) == 0) ThrowLastWin32Error(L"SaveLink", path);
  const HRESULT saved = file.Save(temporary, FALSE);
  if (FAILED(saved)) {
    DeleteFileW(temporary);
    throw ComError(L"SaveLink", path, saved);
  }
  if (!MoveFileExW(temporary, Win32ExtendedPath(fullPath).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary);
    ThrowWin32Error(L"SaveLink", path, error);
  }
}

}  // namespace

void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields) {
  const std::wstring path = folder + L"\\" + name;
  const Win32FolderLevels levels(L"SaveLink", folder, name);
  const ComScope com;
  Check(com.Failure(), path);
  ComPtr<IShellLinkW> link;
  Check(Ole32()->createInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()), path);
  Check(link->SetShowCmd(static_cast<int>(fields.showCommand)), path);
  // A new link has no hotkey, target, icon, description, folder, arguments, flags or
  // properties: empty texts leave them so.
  if (fields.hotkey != 0) Check(link->SetHotkey(fields.hotkey), path);
  if (!fields.target.empty()) Check(link->SetPath(fields.target.c_str()), path);
  if (!fields.iconPath.empty()) Check(link->SetIconLocation(fields.iconPath.c_str(), fields.iconIndex), path);
  if (!fields.description.empty()) Check(link->SetDescription(fields.description.c_str()), path);
  if (!fields.workingDirectory.empty()) Check(link->SetWorkingDirectory(fields.workingDirectory.c_str()), path);
  if (!fields.arguments.empty()) Check(link->SetArguments(fields.arguments.c_str()), path);
  if (fields.runAsUser) SetRunAsUser(*link.Get(), path);
  if (!fields.appUserModelId.empty()) SetAppUserModelId(*link.Get(), fields.appUserModelId, path);
  ComPtr<IPersistFile> file;
  Check(link->QueryInterface(IID_IPersistFile, file.PutVoid()), path);
  // Saved beside its final name, so that whatever the link records about its own folder holds there too;
  // a name too long for IPersistFile::Save is filled from the temporary folder.
  Win32ReplaceFile(L"SaveLink", path, levels.FullPath(), [&](const std::wstring& temporary) {
    if (temporary.size() >= MAX_PATH) {
      SaveThroughShortFolder(*file.Get(), temporary, path);
    } else {
      Check(file->Save(temporary.c_str(), FALSE), path);
    }
  });
}

void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) {
  const std::wstring path = folder + L"\\" + name;
  const Win32FolderLevels levels(L"SaveUrl", folder, name);
  Win32ReplaceFileBytes(L"SaveUrl", path, levels.FullPath(), bytes);
}

}  // namespace korvo
