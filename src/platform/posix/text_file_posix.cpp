// POSIX: text files in the locale's character set, lines ended by CR LF, and whole-file writes.
#include "platform/posix/text_file_posix.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/posix/attributes_posix.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/handle_posix.h"
#include "platform/posix/in_place_posix.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/reach_posix.h"
#include "platform/shared/text_stream.h"
#include "text/text.h"
#include "text/unicode.h"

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

// Writes all of `bytes`.
SysResult WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (const SysResult wrote = SysResult::LastErrno(); !wrote.Is(EINTR)) return wrote;
      continue;
    }
    done += static_cast<std::size_t>(put);
  }
  return {};
}

// Copies the extended attributes of `from` to `to` where the OS lets it (hidden and system
// live there, and ACLs and labels). File capabilities stay behind: a write drops them.
void CopyExtendedAttributes(int from, int to) {
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = ::flistxattr(from, names.data(), names.size());
  if (got <= 0) return;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    if (std::strcmp(name, "security.capability") == 0) continue;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length) + 1);
    const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
    if (read >= 0) ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
  }
}

// Gives the new file what the replaced one had. Where the owner cannot be kept the set-id
// bits go, so that nobody is handed a program running as someone else.
SysResult KeepOwnerAndMode(int replaced, const struct stat& old, int temporary) {
  mode_t mode = old.st_mode & 07777;
  if (::fchown(temporary, old.st_uid, old.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (::fchown(temporary, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  if (replaced >= 0) CopyExtendedAttributes(replaced, temporary);
  return SysResult::Call(::fchmod(temporary, mode));
}

[[noreturn]] void ThrowNotRegular(const wchar_t* operation, const std::wstring& subject) {
  throw Error(operation, subject, Reason::kNotRegularFile);
}

// A folder, or a file korvo's read-only attribute keeps, where a file is to be written.
[[noreturn]] void ThrowAccessDenied(const wchar_t* operation, const std::wstring& subject) {
  throw Error(operation, subject, Reason::kAccessDenied);
}

// One folder level below an open folder, which must be a folder itself, never a link to one
// (a link there fails kLinkInPath). A missing folder is what Windows calls a missing path.
UniqueFd OpenLevel(const wchar_t* operation, const std::wstring& subject, int at, const std::string& level) {
  UniqueFd folder;
  if (const SysResult reached = ReachChild(at, level, false, true, folder); !reached) {
    OnTheWay(reached.ToOutcome()).Throw(operation, subject);
  }
  return folder;
}

// A regular file with a second name: writing it would change, or split from, the other name's file.
[[noreturn]] void ThrowHardLinked(const wchar_t* operation, const std::wstring& subject) {
  throw Error(operation, subject, Reason::kHardLinked);
}

// The whole-file write inside an open folder.
void ReplaceIn(const wchar_t* operation, const std::wstring& subject, int folder, const std::string& name,
               const std::string& bytes) {
  if (name.empty() || name == "." || name == "..") ThrowAccessDenied(operation, subject);
  struct stat old {};
  bool replacing = false;
  if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(old.st_mode)) ThrowAccessDenied(operation, subject);
    if (S_ISREG(old.st_mode)) {
      // Korvo's read-only attribute refuses the write on every layer.
      if (IsReadOnlyMode(old.st_mode)) ThrowAccessDenied(operation, subject);
      if (old.st_nlink > 1) ThrowHardLinked(operation, subject);
      replacing = true;
    } else if (!S_ISLNK(old.st_mode)) {
      ThrowNotRegular(operation, subject);
    }
  } else if (const Outcome looked = SysResult::LastErrno().ToOutcome(); FindingOf(looked) != Finding::kMissing) {
    // Nothing there is a file to make; anything else is why it cannot be.
    looked.Throw(operation, subject);
  }
  // The replaced file read without following a link or blocking; it tells owner, mode and attributes.
  UniqueFd replaced;
  if (replacing) {
    replaced = UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    if (replaced && ::fstat(replaced.Get(), &now) == 0 && S_ISREG(now.st_mode)) old = now;
    // Read only for what it tells: closing it loses nothing.
    if (replaced && !S_ISREG(now.st_mode)) (void)replaced.Reset();
  }
  std::string temporaryName;
  UniqueFd temporary;
  SysResult made;
  for (int attempt = 0; attempt < 100 && !temporary; ++attempt) {
    temporaryName = TemporaryName();
    // Private until complete when it replaces a file that others may not read.
    temporary = UniqueFd(::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  replacing ? 0600 : 0666));
    if (temporary) break;
    made = SysResult::LastErrno();
    // A name taken already: another one.
    if (!made.Is(EEXIST)) break;
  }
  // The folder gone since it was reached is a missing path.
  if (!temporary) OnTheWay(made.ToOutcome()).Throw(operation, subject);
  SysResult written = WriteAll(temporary.Get(), bytes);
  if (written && replacing) written = KeepOwnerAndMode(replaced.Get(), old, temporary.Get());
  if (written) written = SysResult::Call(::fsync(temporary.Get()));
  if (SysResult closed = temporary.Reset(); written) written = closed;
  if (written) written = SysResult::Call(::renameat(folder, temporaryName.c_str(), folder, name.c_str()));
  if (!written) {
    ::unlinkat(folder, temporaryName.c_str(), 0);
    written.Throw(operation, subject);
  }
  // The new name itself reaches the disk with the folder.
  if (UniqueFd listing; OpenForListing(folder, listing)) ::fsync(listing.Get());
}

// Claims the space a record will take beyond the end before any of it is written, so a
// full disk fails the append with nothing written instead of leaving a part of the
// record for the cut-back below, which a kill between the two would leave in place.
// A file system that cannot reserve space goes on to the write and its cut-back.
void ReserveRecord(const wchar_t* operation, const std::wstring& subject, int file, off_t end, std::size_t size) {
  const SysResult reserved = SysResult::Call(::fallocate(file, FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(size)));
  if (reserved.Is(ENOSPC) || reserved.Is(EDQUOT) || reserved.Is(EFBIG)) reserved.Throw(operation, subject);
}

// Adds one record at the end of a regular file, never through a link, never blocking.
void AppendTo(const wchar_t* operation, const std::wstring& subject, const Reached& place, const std::string& bytes) {
  const int folder = place.folder.Get();
  const char* name = place.name.c_str();
  struct stat info {};
  // A device is refused before it is opened: opening one may already do something.
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) ThrowAccessDenied(operation, subject);
    ThrowNotRegular(operation, subject);
  }
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A file korvo makes here is its own; one it finds must pass the checks of a change in place.
  bool made = false;
  UniqueFd file;
  SysResult opened;
  for (int tries = 0; !file && tries < 100; ++tries) {
    file = UniqueFd(::openat(folder, name, flags));
    if (file) break;
    opened = SysResult::LastErrno();
    if (!opened.Is(ENOENT)) break;
    file = UniqueFd(::openat(folder, name, flags | O_CREAT | O_EXCL, 0666));
    made = static_cast<bool>(file);
    if (file) break;
    opened = SysResult::LastErrno();
    if (!opened.Is(EEXIST)) break;
  }
  if (!file) {
    // A link at the name (ELOOP) or a FIFO without a reader (ENXIO) came in after the check.
    if (opened.Is(ELOOP) || opened.Is(ENXIO)) ThrowNotRegular(operation, subject);
    // The folder gone since it was reached is a missing path.
    OnTheWay(opened.ToOutcome()).Throw(operation, subject);
  }
  if (::fstat(file.Get(), &info) != 0) SysResult::LastErrno().Throw(operation, subject);
  if (!S_ISREG(info.st_mode)) ThrowNotRegular(operation, subject);
  if (info.st_nlink > 1) ThrowHardLinked(operation, subject);
  if (!made) {
    if (const SysResult refused = InPlaceRefusal(folder, info); !refused) refused.Throw(operation, subject);
  }
  if (!bytes.empty()) {
    // Held for the append, so a short write can be taken back without taking
    // another writer's lines with it. Never waited for: a batch must not hang.
    const bool locked = ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0;
    if (locked && ::fstat(file.Get(), &info) != 0) SysResult::LastErrno().Throw(operation, subject);
    ReserveRecord(operation, subject, file.Get(), info.st_size, bytes.size());
    ssize_t put = -1;
    SysResult wrote;
    do {
      put = ::write(file.Get(), bytes.data(), bytes.size());
      wrote = SysResult::Call(put);
    } while (wrote.Is(EINTR));
    if (put != static_cast<ssize_t>(bytes.size())) {
      // A record is all there or not at all: a short write (a full disk) is cut
      // back, but only while nobody else has written after it.
      const SysResult failed = wrote ? SysResult::Errno(ENOSPC) : wrote;
      struct stat now {};
      if (locked && put > 0 && ::fstat(file.Get(), &now) == 0 && now.st_size == info.st_size + put) {
        if (::ftruncate(file.Get(), info.st_size) != 0) {
          // Nothing more can be done; the failure below still ends the command.
        }
      }
      failed.Throw(operation, subject);
    }
  }
  if (const SysResult closed = file.Reset(); !closed) closed.Throw(operation, subject);
}

// Writes where the file was found when it was opened, never by its path again.
class PosixTextFileBytes : public TextFileBytes {
 public:
  PosixTextFileBytes(std::wstring path, Reached place) : path_(std::move(path)), place_(std::move(place)) {}

  std::string EncodeLine(const std::wstring& text) override {
    return EncodeForLocale(text + L"\r\n", L"WriteLine", path_);
  }
  void Replace(const std::string& bytes) override {
    ReplaceIn(L"WriteLine", path_, place_.folder.Get(), place_.name, bytes);
  }
  void Append(const std::string& bytes) override { AppendTo(L"WriteLine", path_, place_, bytes); }

 private:
  std::wstring path_;
  Reached place_;
};

}  // namespace

std::string EncodeForLocale(const std::wstring& text, const wchar_t* operation, const std::wstring& subject) {
  std::string utf8 = ToUtf8(text);
  korvo::text::TakePendingLocale();
  const char* codeset = ::nl_langinfo(CODESET);
  if (IsUtf8(codeset)) return utf8;
  const Converter converter(codeset);
  if (!converter.Valid()) SysResult::LastErrno().Throw(operation, subject);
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

namespace {

// The checks of an open, made before anything is written: the folder the file is reached through.
Reached CheckedTextFile(const std::wstring& path, OpenMode mode, bool create) {
  const wchar_t* operation = L"OpenTextFile";
  const auto native = NativePath(path);
  if (!native || EndsWithSeparator(*native)) throw Error(operation, path, Reason::kPathNotFound);
  // The folder must be there now; the file is reached through it from here on.
  Reached place = ParentOf(*native, operation, path);
  struct stat info {};
  if (::fstatat(place.folder.Get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && IsReadOnlyMode(info.st_mode))) {
      throw Error(operation, path, Reason::kAccessDenied);
    }
    // A link at the name is replaced by a write, never followed; an append refuses it, as it
    // refuses FIFOs and devices, which could also block the batch forever.
    if (!S_ISREG(info.st_mode) && !(S_ISLNK(info.st_mode) && mode == OpenMode::kReplace)) {
      ThrowNotRegular(operation, path);
    }
    // Told now what the write would refuse (a dry run learns it here); the write checks again
    // on the file it opens.
    if (S_ISREG(info.st_mode) && info.st_nlink > 1) ThrowHardLinked(operation, path);
    if (S_ISREG(info.st_mode) && mode == OpenMode::kAppend) {
      if (const SysResult refused = InPlaceRefusal(place.folder.Get(), info); !refused) refused.Throw(operation, path);
    }
  } else if (const Outcome looked = SysResult::LastErrno().ToOutcome(); FindingOf(looked) == Finding::kMissing) {
    if (!create) throw Error(operation, path, Reason::kFileNotFound);
  } else {
    looked.Throw(operation, path);
  }
  return place;
}

}  // namespace

std::unique_ptr<TextStream> OpenPosixTextFile(const std::wstring& path, OpenMode mode, bool create) {
  Reached place = CheckedTextFile(path, mode, create);
  return MakeTextStream(path, mode, std::make_unique<PosixTextFileBytes>(path, std::move(place)));
}

void CheckPosixTextFile(const std::wstring& path, OpenMode mode, bool create) { CheckedTextFile(path, mode, create); }

void ReplaceFileBytesBelow(const wchar_t* operation, const std::wstring& folder, const std::wstring& below,
                           const std::string& bytes) {
  const std::wstring path = folder + L"\\" + below;
  const auto base = NativePath(folder + L"\\");
  const auto rest = NativePath(below);
  if (!base || !rest) throw Error(operation, path, Reason::kFileNotFound);
  // The named folder is reached as every path is; the levels below it are never links.
  UniqueFd at;
  if (const SysResult reached = ReachEntry(*base, true, at); !reached)
    OnTheWay(reached.ToOutcome()).Throw(operation, path);
  std::string::size_type start = 0;
  for (std::string::size_type slash; (slash = rest->find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string level = rest->substr(start, slash - start);
    if (level.empty() || level == ".") continue;
    at = OpenLevel(operation, path, at.Get(), level);
  }
  ReplaceIn(operation, path, at.Get(), rest->substr(start), bytes);
}

}  // namespace korvo
