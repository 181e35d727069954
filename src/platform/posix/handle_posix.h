// POSIX: owned descriptors, directory streams and temporary names.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

#include "platform/posix/error_posix.h"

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
  /// Closes the descriptor now, saying how the close went.
  SysResult Reset();

 private:
  int fd_ = -1;
};

/// Closes a directory stream.
struct DirCloser {
  void operator()(DIR* stream) const;
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

/// A stream over the entries of the open folder `folderFd`, read through a copy
/// of the descriptor, which stays the caller's.
SysResult OpenDirStream(int folderFd, UniqueDir& out);

/// A fresh name for a temporary file (".korvo-....tmp"), unguessable where the
/// kernel gives randomness; create it exclusively all the same.
std::string TemporaryName();

/// The path naming an open descriptor's file ("/proc/self/fd/N"), for calls that take only paths.
std::string DescriptorPath(int fd);

}  // namespace korvo
