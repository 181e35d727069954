// Windows: the file-system object.
#include "platform/win32/windows_api.h"

#include "platform/win32/platform_win32.h"

namespace korvo {
namespace {

[[noreturn]] void NotYet(const wchar_t* operation, const std::wstring& path) {
  throw Error(operation, path, L"not built yet");
}

class Win32FileSystem : public FileSystem {
 public:
  bool FileExists(const std::wstring&) override { return false; }
  bool FolderExists(const std::wstring&) override { return false; }
  void DeleteFile(const std::wstring& path, bool) override { NotYet(L"DeleteFile", path); }
  void DeleteFolder(const std::wstring& path, bool) override { NotYet(L"DeleteFolder", path); }
  void MoveFile(const std::wstring& source, const std::wstring&) override { NotYet(L"MoveFile", source); }
  void ReplaceFile(const std::wstring& source, const std::wstring&) override { NotYet(L"ReplaceFile", source); }
  std::unique_ptr<Item> GetFile(const std::wstring& path) override { NotYet(L"GetFile", path); }
  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override { NotYet(L"GetFolder", path); }
  std::wstring GetFileVersion(const std::wstring& path) override { NotYet(L"GetFileVersion", path); }
  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, IoMode, bool) override {
    NotYet(L"OpenTextFile", path);
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateWin32FileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace korvo
