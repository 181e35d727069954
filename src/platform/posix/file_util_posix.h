// POSIX: small pieces shared by the file-system calls: owned descriptors and
// directory streams, path forms, and the errno-to-reason table.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"

namespace korvo {

/// An owned file descriptor, closed on release.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  /// The descriptor, -1 when none.
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  /// Gives up ownership.
  int Release();
  /// Closes the descriptor now; returns the errno of a failed close, 0 on success.
  int Reset();

 private:
  int fd_ = -1;
};

/// Closes a directory stream.
struct DirCloser {
  void operator()(DIR* stream) const;
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

/// A stream over the entries of the open folder `folderFd`, read through a copy
/// of the descriptor, which stays the caller's; empty (errno set) when it fails.
UniqueDir OpenDirStream(int folderFd);

/// The native form of a path; nothing for an empty path or one holding a NUL.
std::optional<std::string> NativePath(const std::wstring& path);

/// A native path cut at its last "/": the folder ("." or "/" when implied) and the last component.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts SplitLast(const std::string& native);

/// True when the native path ends in "/".
bool EndsWithSeparator(const std::string& native);

/// The path made absolute against the current folder, "." and ".." resolved
/// by text, repeated "/" folded; no trailing "/" except for the root itself.
/// A relative path stays as it is when the current folder cannot be read.
std::string AbsolutePath(const std::string& native);

/// True when no write permission bit is set: korvo's read-only attribute.
bool IsReadOnlyMode(mode_t mode);

/// The failure of an errno value, in the words used on every OS.
Error ErrnoError(const std::wstring& operation, const std::wstring& subject, int error);

/// The outcome of a call that failed with `error`.
Outcome ErrnoOutcome(int error);

/// Throws korvo::Error with the reason of `error`.
[[noreturn]] void ThrowErrno(const wchar_t* operation, const std::wstring& subject, int error);

/// Copies everything from `from` to `to` (both open), then owner, group, extended
/// attributes, mode and times, and flushes `to` to disk; returns 0 or the errno of the
/// first failure. Where the owner (or group) cannot be kept, the copy loses the
/// set-user-ID (or set-group-ID) bit.
int CopyFileContents(int from, int to);

/// Whether a file moved to another file system may take the place of an existing name.
enum class Placing { kNoReplace, kReplace };

/// Moves a regular file to another file system: a complete, flushed copy under a
/// temporary name in the destination folder is renamed onto `to`, then the source
/// is removed. Anything but a regular file gives EXDEV and stays where it is.
/// Returns 0 or an errno; a failure leaves `to` as it was and no temporary file.
int MoveAcross(const std::string& from, const std::string& to, Placing placing);

/// Renames without ever replacing an existing entry; returns 0 or an errno
/// (EEXIST when the destination exists, EXDEV across file systems).
int RenameNoReplace(const std::string& from, const std::string& to);

/// "folder/name", without doubling the separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace korvo
