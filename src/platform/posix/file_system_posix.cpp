// POSIX: the file-system object.
#include "platform/posix/platform_posix.h"

namespace korvo {
namespace {

[[noreturn]] void NotYet(const wchar_t* operation, const std::wstring& path) {
  throw Error(operation, path, L"not built yet");
}

class PosixFileSystem : public FileSystem {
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

std::unique_ptr<FileSystem> CreatePosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace korvo
