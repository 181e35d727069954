// Windows: text files in the 8-bit code page, lines ended by CR LF, and whole-file writes.
// The C runtime declares rand_s only under this name.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier)
#include "platform/win32/text_file_win32.h"

#include <stdlib.h>

#include "platform/win32/windows_api.h"

#include <aclapi.h>

#include "platform/shared/text_stream.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/library_win32.h"
#include "platform/win32/path_win32.h"

namespace korvo {

bool EncodeInCodePage(unsigned codePage, const std::wstring& text, std::string& bytes) {
  bytes.clear();
  if (text.empty()) return true;
  if (codePage == CP_ACP) codePage = GetACP();
  // UTF-8 represents every character but rejects the best-fit and default-character options.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefaultOut);
  if (size <= 0 || usedDefault) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), size, nullptr, usedDefaultOut) ==
             size &&
         !usedDefault;
}

namespace {

constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

[[noreturn]] void ThrowNotRegular(const wchar_t* operation, const std::wstring& path) {
  throw Error(operation, path, Reason::kNotRegularFile);
}

// What is at a name, looked at without following a link or junction there.
struct Found {
  bool exists = false;
  bool onDisk = true;
  DWORD attributes = 0;
  // The file's own access list, kept for the new file; empty when it could not be read.
  std::unique_ptr<void, decltype(&LocalFree)> security{nullptr, &LocalFree};
  PACL dacl = nullptr;
  bool protectedDacl = false;
};

Found Inspect(const wchar_t* operation, const std::wstring& path, const std::wstring& extended) {
  const HANDLE handle = CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  Found found;
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return found;
    ThrowWin32Error(operation, path, error);
  }
  const UniqueHandle owned(handle);
  found.exists = true;
  found.onDisk = GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  if (found.onDisk) {
    if (!GetFileInformationByHandle(handle, &info)) ThrowLastWin32Error(operation, path);
    found.attributes = info.dwFileAttributes;
    PSECURITY_DESCRIPTOR security = nullptr;
    const Advapi32Functions* api = Advapi32();
    if (api != nullptr && api->getSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                               &found.dacl, nullptr, &security) == ERROR_SUCCESS) {
      found.security.reset(security);
      SECURITY_DESCRIPTOR_CONTROL control = 0;
      DWORD revision = 0;
      if (api->getSecurityDescriptorControl(security, &control, &revision))
        found.protectedDacl = (control & SE_DACL_PROTECTED) != 0;
    } else {
      found.dacl = nullptr;
    }
  }
  return found;
}

bool IsLink(const Found& found) { return (found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// A name nobody can have planted a link at beforehand: the folder may be writable by others.
std::wstring TemporaryPath(const std::wstring& fullPath) {
  static const wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::wstring name = L".korvo-";
  for (int i = 0; i < 12; ++i) {
    unsigned int random = 0;
    if (rand_s(&random) != 0)
      random = static_cast<unsigned int>(GetTickCount64() * 2654435761u) + static_cast<unsigned int>(i);
    name += kDigits[random % 36];
  }
  return fullPath.substr(0, LastComponentStart(fullPath)) + name + L".tmp";
}

// Flushes the temporary to disk and gives it the kept attributes; refuses anything that is not
// the plain file it should be.
void Settle(const wchar_t* operation, const std::wstring& path, const std::wstring& temporary, const Found* replaced) {
  const HANDLE handle =
      CreateFileW(Win32ExtendedPath(temporary).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | WRITE_DAC, 0, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastWin32Error(operation, path);
  const UniqueHandle file(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    ThrowNotRegular(operation, path);
  }
  if (!FlushFileBuffers(handle)) ThrowLastWin32Error(operation, path);
  if (replaced == nullptr) return;
  // What the replaced file had goes onto the new one before it takes the name: its hidden, system
  // and archive attributes, and its access list where it could be read (best effort, as a copy's).
  if (replaced->dacl != nullptr) {
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        (replaced->protectedDacl ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    // The access list was read through advapi32, so it is loaded.
    Advapi32()->setSecurityInfo(handle, SE_FILE_OBJECT, which, nullptr, nullptr, replaced->dacl, nullptr);
  }
  const DWORD attributes = replaced->attributes & kKeptAttributes;
  if (attributes != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) ThrowLastWin32Error(operation, path);
  }
}

// Adds one record at the end of a plain file on disk, never through a link; a short write is cut back.
void AppendTo(const wchar_t* operation, const std::wstring& path, const std::wstring& fullPath,
              const std::string& bytes) {
  const HANDLE handle =
      CreateFileW(Win32ExtendedPath(fullPath).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastWin32Error(operation, path);
  const UniqueHandle file(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK) ThrowNotRegular(operation, path);
  if (!GetFileInformationByHandle(handle, &info)) ThrowLastWin32Error(operation, path);
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    ThrowNotRegular(operation, path);
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_END)) ThrowLastWin32Error(operation, path);
  if (bytes.empty()) return;
  DWORD written = 0;
  const BOOL ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  if (ok && written == bytes.size()) return;
  const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
  // A record is all there or not at all.
  if (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN)) SetEndOfFile(handle);
  ThrowWin32Error(operation, path, error);
}

class Win32TextFileBytes : public TextFileBytes {
 public:
  Win32TextFileBytes(std::wstring path, std::wstring fullPath)
      : path_(std::move(path)), fullPath_(std::move(fullPath)) {}

  std::string EncodeLine(const std::wstring& text) override {
    std::string bytes;
    if (!EncodeInCodePage(CP_ACP, text, bytes)) throw Error(L"WriteLine", path_, Reason::kNotInCodePage);
    return bytes + "\r\n";
  }
  void Replace(const std::string& bytes) override { Win32ReplaceFileBytes(L"WriteLine", path_, fullPath_, bytes); }
  void Append(const std::string& bytes) override { AppendTo(L"WriteLine", path_, fullPath_, bytes); }

 private:
  std::wstring path_;
  std::wstring fullPath_;
};

}  // namespace

void Win32ReplaceFile(const wchar_t* operation, const std::wstring& path, const std::wstring& fullPath,
                      const std::function<void(const std::wstring& temporary)>& fill) {
  if (fullPath.empty() || EndsWithSeparator(fullPath)) throw Error(operation, path, Reason::kPathNotFound);
  const std::wstring target = Win32ExtendedPath(fullPath);
  const Found old = Inspect(operation, path, target);
  const bool replacing = old.exists && !IsLink(old);
  if (old.exists && !old.onDisk) ThrowNotRegular(operation, path);
  // Windows refuses to replace a read-only file; checked here too, as an administrator's process
  // under Wine would otherwise be let through.
  if (replacing && (old.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    throw Error(operation, path, Reason::kAccessDenied);
  }
  std::wstring temporary;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = TemporaryPath(fullPath);
    const HANDLE handle = CreateFileW(Win32ExtendedPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ThrowWin32Error(operation, path, error);
    temporary.clear();
  }
  if (temporary.empty()) throw Error(operation, path, Reason::kFileExists);
  const std::wstring extendedTemporary = Win32ExtendedPath(temporary);
  try {
    fill(temporary);
    Settle(operation, path, temporary, replacing ? &old : nullptr);
    // A rename replaces whatever has the name, a link included, and never opens it. (ReplaceFileW
    // was not used: under Wine it removed the target of a Linux symbolic link at the name.)
    if (!MoveFileExW(extendedTemporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowLastWin32Error(operation, path);
    }
  } catch (...) {
    DeleteFileW(extendedTemporary.c_str());
    throw;
  }
}

void Win32ReplaceFileBytes(const wchar_t* operation, const std::wstring& path, const std::wstring& fullPath,
                           const std::string& bytes) {
  Win32ReplaceFile(operation, path, fullPath, [&](const std::wstring& temporary) {
    const HANDLE handle = CreateFileW(Win32ExtendedPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowLastWin32Error(operation, path);
    const UniqueHandle file(handle);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      DWORD written = 0;
      if (!WriteFile(handle, data, static_cast<DWORD>(left), &written, nullptr)) ThrowLastWin32Error(operation, path);
      if (written == 0) throw Error(operation, path, Reason::kDiskFull);
      data += written;
      left -= written;
    }
  });
}

Win32FolderLevels::Win32FolderLevels(const wchar_t* operation, const std::wstring& folder, const std::wstring& below)
    : fullPath_(Win32FullPath(folder + L"\\" + below)) {
  const std::wstring shown = folder + L"\\" + below;
  std::wstring base = Win32FullPath(folder + L"\\");
  if (!EndsWithSeparator(base)) base += L"\\";
  // Levels resolved away by ".." are text only and never pass through a link.
  if (fullPath_.size() <= base.size() || fullPath_.compare(0, base.size(), base) != 0) return;
  try {
    for (std::size_t at = base.size(); (at = fullPath_.find(L'\\', at)) != std::wstring::npos; ++at) {
      const std::wstring level = Win32ExtendedPath(fullPath_.substr(0, at));
      // Without FILE_SHARE_DELETE nobody can rename or remove the folder while it is held.
      const HANDLE handle =
          CreateFileW(level.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
          throw Error(operation, shown, Reason::kLinkInPath);
        }
        ThrowWin32Error(operation, shown, error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
      }
      handles_.push_back(handle);
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(handle, &info)) ThrowLastWin32Error(operation, shown);
      if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) throw Error(operation, shown, Reason::kLinkInPath);
      if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ThrowWin32Error(operation, shown, ERROR_PATH_NOT_FOUND);
    }
  } catch (...) {
    for (void* handle : handles_) CloseHandle(handle);
    throw;
  }
}

Win32FolderLevels::~Win32FolderLevels() {
  for (void* handle : handles_) CloseHandle(handle);
}

void CheckWin32TextFile(const std::wstring& path, const std::wstring& fullPath, OpenMode mode, bool create) {
  if (fullPath.empty() || EndsWithSeparator(fullPath)) throw Error(L"OpenTextFile", path, Reason::kPathNotFound);
  const std::wstring extended = Win32ExtendedPath(fullPath);
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link at the name is replaced by a write, never followed; an append refuses it.
      if (mode == OpenMode::kAppend || (attributes & FILE_ATTRIBUTE_DIRECTORY)) ThrowNotRegular(L"OpenTextFile", path);
      return;
    }
    // Windows refuses to write a read-only file; checked here too, as an administrator's
    // process under Wine would otherwise be let through.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      throw Error(L"OpenTextFile", path, Reason::kAccessDenied);
    }
    // Opened now so that a locked file, or one that is no file on disk, fails here; its contents change
    // at the first write.
    const HANDLE handle = CreateFileW(extended.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowLastWin32Error(L"OpenTextFile", path);
    const UniqueHandle check(handle);
    if (GetFileType(handle) != FILE_TYPE_DISK) ThrowNotRegular(L"OpenTextFile", path);
    return;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) ThrowWin32Error(L"OpenTextFile", path, error);
  if (!create) throw Error(L"OpenTextFile", path, Reason::kFileNotFound);
}

std::unique_ptr<TextStream> OpenWin32TextFile(const std::wstring& path, const std::wstring& fullPath, OpenMode mode,
                                              bool create) {
  CheckWin32TextFile(path, fullPath, mode, create);
  return MakeTextStream(path, mode, std::make_unique<Win32TextFileBytes>(path, fullPath));
}

}  // namespace korvo
