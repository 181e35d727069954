// POSIX: owned descriptors and directory streams.
#include "platform/posix/handle_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korvo {

UniqueFd::~UniqueFd() { Reset(); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::Reset() {
  if (fd_ < 0) return 0;
  // Linux frees the descriptor even when close reports an error: never retry.
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

void DirCloser::operator()(DIR* stream) const { ::closedir(stream); }

UniqueDir OpenDirStream(int folderFd) {
  const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    const int error = errno;
    ::close(copy);
    errno = error;
  }
  return UniqueDir(stream);
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace korvo
