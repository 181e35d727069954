// POSIX: text files written in the locale's character set, lines ended by CR LF.
#include "platform/posix/text_file_posix.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/file_util_posix.h"
#include "platform/shared/unicode.h"

namespace korvo {

namespace {

bool IsUtf8(const char* codeset) { return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0; }

class Converter {
 public:
  explicit Converter(const char* codeset) : handle_(::iconv_open(codeset, "UTF-8")) {}
  ~Converter() {
    if (Valid()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }

 private:
  iconv_t handle_;
};

class PosixTextStream : public TextStream {
 public:
  PosixTextStream(std::wstring path, std::string native, IoMode mode)
      : path_(std::move(path)), native_(std::move(native)), mode_(mode) {}
  ~PosixTextStream() override {
    try {
      Close();
    } catch (...) {
      // A release has nowhere to report to.
    }
  }

  void WriteLine(const std::wstring& text) override {
    if (closed_) throw Error(L"WriteLine", path_, Reason::kFileClosed);
    std::string bytes;
    try {
      bytes = EncodeForLocale(text + L"\r\n", L"WriteLine", path_);
    } catch (const Error&) {
      // The file stays as it was, also when the stream is released afterwards.
      if (!file_) abandoned_ = true;
      throw;
    }
    EnsureOpen();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(file_.Get(), bytes.data() + done, bytes.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(L"WriteLine", path_, errno);
      }
      done += static_cast<std::size_t>(put);
    }
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    // A stream closed without a line still leaves the file created or emptied,
    // as opening it would have.
    if (!abandoned_) EnsureOpen();
    const int error = file_.Reset();
    if (error != 0) ThrowErrno(L"Close", path_, error);
  }

 private:
  void EnsureOpen() {
    if (file_) return;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode_ == IoMode::kAppending ? O_APPEND : O_TRUNC);
    const int fd = ::open(native_.c_str(), flags, 0666);
    if (fd < 0) ThrowErrno(L"OpenTextFile", path_, errno == ENOENT ? ENOTDIR : errno);
    file_ = UniqueFd(fd);
  }

  std::wstring path_;
  std::string native_;
  IoMode mode_;
  UniqueFd file_;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace

std::string EncodeForLocale(const std::wstring& text, const wchar_t* operation, const std::wstring& subject) {
  std::string utf8 = ToUtf8(text);
  const char* codeset = ::nl_langinfo(CODESET);
  if (IsUtf8(codeset)) return utf8;
  const Converter converter(codeset);
  if (!converter.Valid()) ThrowErrno(operation, subject, errno);
  std::string out;
  std::vector<char> buffer(utf8.size() * 4 + 16);
  char* in = utf8.data();
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* at = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t result = ::iconv(converter.Get(), &in, &inLeft, &at, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Any character outside the set fails the line, never a substitute.
      throw Error(operation, subject, Reason::kNotInCodePage);
    }
  }
  // Stateful sets end in their initial shift state.
  char* at = buffer.data();
  std::size_t outLeft = buffer.size();
  ::iconv(converter.Get(), nullptr, nullptr, &at, &outLeft);
  out.append(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
  return out;
}

std::unique_ptr<TextStream> OpenPosixTextFile(const std::wstring& path, IoMode mode, bool create) {
  const wchar_t* operation = L"OpenTextFile";
  const auto native = NativePath(path);
  if (!native || EndsWithSeparator(*native)) throw Error(operation, path, Reason::kPathNotFound);
  struct stat info {};
  if (::stat(native->c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode) || IsReadOnlyMode(info.st_mode)) throw Error(operation, path, Reason::kAccessDenied);
  } else if (errno == ENOENT) {
    if (!create) throw Error(operation, path, Reason::kFileNotFound);
    const std::string folder = SplitLast(*native).folder;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw Error(operation, path, Reason::kPathNotFound);
  } else {
    ThrowErrno(operation, path, errno);
  }
  return std::make_unique<PosixTextStream>(path, *native, mode);
}

}  // namespace korvo
