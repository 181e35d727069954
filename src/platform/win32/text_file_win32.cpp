// Windows: text files in the 8-bit code page, lines ended by CR LF.
#include "platform/win32/text_file_win32.h"

#include "platform/win32/error_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/windows_api.h"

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
  return WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), size, nullptr, usedDefaultOut) == size &&
         !usedDefault;
}

namespace {

class Win32TextStream : public TextStream {
 public:
  Win32TextStream(std::wstring path, std::wstring fullPath, IoMode mode, UniqueHandle existing)
      : path_(std::move(path)), fullPath_(std::move(fullPath)), mode_(mode), handle_(std::move(existing)) {}
  ~Win32TextStream() override {
    try {
      Close();
    } catch (...) {
      // A release has nobody to report to.
    }
  }

  void WriteLine(const std::wstring& text) override {
    if (closed_) throw Error(L"WriteLine", path_, Reason::kFileClosed);
    std::string bytes;
    if (!EncodeInCodePage(CP_ACP, text, bytes)) {
      // The file is left exactly as it was, also when the stream is released.
      failed_ = true;
      throw Error(L"WriteLine", path_, Reason::kNotInCodePage);
    }
    bytes += "\r\n";
    Prepare();
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_.get(), data, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
        ThrowLastWin32Error(L"WriteLine", path_);
      }
      data += written;
      left -= written;
    }
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (!failed_) Prepare();
    handle_.reset();
  }

 private:
  // Creates, truncates or positions the file: done at the first write or at the close.
  void Prepare() {
    if (prepared_) return;
    if (!handle_) {
      const DWORD disposition = mode_ == IoMode::kWriting ? CREATE_ALWAYS : OPEN_ALWAYS;
      HANDLE handle = CreateFileW(Win32ExtendedPath(fullPath_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) ThrowLastWin32Error(L"OpenTextFile", path_);
      handle_.reset(handle);
    }
    if (mode_ == IoMode::kWriting) {
      LARGE_INTEGER start{};
      if (!SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_.get())) {
        ThrowLastWin32Error(L"OpenTextFile", path_);
      }
    } else {
      LARGE_INTEGER none{};
      if (!SetFilePointerEx(handle_.get(), none, nullptr, FILE_END)) ThrowLastWin32Error(L"OpenTextFile", path_);
    }
    prepared_ = true;
  }

  std::wstring path_;
  std::wstring fullPath_;
  IoMode mode_;
  UniqueHandle handle_;
  bool prepared_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<TextStream> OpenWin32TextFile(const std::wstring& path, const std::wstring& fullPath, IoMode mode,
                                              bool create) {
  if (fullPath.empty() || EndsWithSeparator(fullPath)) throw Error(L"OpenTextFile", path, Reason::kPathNotFound);
  const std::wstring extended = Win32ExtendedPath(fullPath);
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Windows refuses to write a read-only file; checked here too, as an administrator's
    // process under Wine would otherwise be let through.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      throw Error(L"OpenTextFile", path, Reason::kAccessDenied);
    }
    // Opened now so that a locked or read-only file fails here; its contents change at the first write.
    HANDLE handle =
        CreateFileW(extended.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowLastWin32Error(L"OpenTextFile", path);
    return std::make_unique<Win32TextStream>(path, fullPath, mode, UniqueHandle(handle));
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) ThrowWin32Error(L"OpenTextFile", path, error);
  if (!create) throw Error(L"OpenTextFile", path, Reason::kFileNotFound);
  return std::make_unique<Win32TextStream>(path, fullPath, mode, UniqueHandle());
}

}  // namespace korvo
