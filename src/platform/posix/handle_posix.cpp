// POSIX: owned descriptors and directory streams.
#include "platform/posix/handle_posix.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace korvo {

UniqueFd::~UniqueFd() { (void)Reset(); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    (void)Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

SysResult UniqueFd::Reset() {
  if (fd_ < 0) return {};
  // Linux frees the descriptor even when close reports an error: never retry.
  const int result = ::close(fd_);
  fd_ = -1;
  return SysResult::Call(result);
}

void DirCloser::operator()(DIR* stream) const { ::closedir(stream); }

SysResult OpenDirStream(int folderFd, UniqueDir& out) {
  UniqueFd copy(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return SysResult::LastErrno();
  DIR* stream = ::fdopendir(copy.Get());
  if (stream == nullptr) return SysResult::LastErrno();
  // The stream owns the copy from here on.
  (void)copy.Release();
  out = UniqueDir(stream);
  return {};
}

// A name no one can plant a link at beforehand: the folder may be writable by others.
std::string TemporaryName() {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char random[12] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness the exclusive create still refuses anything already there.
    const auto seed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                      static_cast<unsigned long long>(::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&random);
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name = ".korvo-";
  for (const unsigned char byte : random) name += kDigits[byte % 36];
  return name + ".tmp";
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace korvo
