// POSIX: attribute values on permission bits and the user.DOSATTRIB extended attribute.
#include "platform/posix/attributes_posix.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/platform.h"
#include "platform/posix/handle_posix.h"

namespace korvo {
namespace {

constexpr std::uint32_t kStoredBits = kAttributeHidden | kAttributeSystem | kAttributeArchive;
constexpr const char* kXattrName = "user.DOSATTRIB";

// The value starts with "0x" and hex digits, in the plain text form and in
// the binary form newer Samba versions write, which begins with that text.
std::optional<std::uint32_t> ReadStored(const char* native) {
  char buffer[256];
  const ssize_t size = ::getxattr(native, kXattrName, buffer, sizeof buffer - 1);
  if (size < 0) return std::nullopt;
  buffer[size] = '\0';
  if (size < 3 || buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(buffer + 2, nullptr, 16));
}

}  // namespace

std::int32_t PosixGetAttributes(int entryFd) {
  // Extended attributes are read through the descriptor's name: a bare path
  // descriptor takes no f*xattr call.
  const std::string self = DescriptorPath(entryFd);
  const char* native = self.c_str();
  struct stat info {};
  if (::fstat(entryFd, &info) != 0) return -1;
  std::uint32_t value = 0;
  if (S_ISDIR(info.st_mode)) value |= kAttributeDirectory;
  if (IsReadOnlyMode(info.st_mode)) value |= kAttributeReadOnly;
  value |= ReadStored(native).value_or(0) & kStoredBits;
  if (value == 0) value = kAttributeNormal;
  return static_cast<std::int32_t>(value);
}

int PosixSetAttributes(int entryFd, std::int32_t value) {
  const std::string self = DescriptorPath(entryFd);
  const char* native = self.c_str();
  struct stat info {};
  if (::fstat(entryFd, &info) != 0) return errno;
  const auto bits = static_cast<std::uint32_t>(value);
  const mode_t oldMode = info.st_mode & 07777;
  mode_t newMode = oldMode;
  const bool wantReadOnly = (bits & kAttributeReadOnly) != 0;
  if (wantReadOnly != IsReadOnlyMode(oldMode)) {
    if (wantReadOnly) {
      newMode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
      // Write permission comes back as a new file would get it, the owner's at least.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      newMode |= S_IWUSR | ((S_IWUSR | S_IWGRP | S_IWOTH) & ~mask);
    }
  }

  // Bits Samba may keep beside ours survive; read-only lives in the mode only.
  const std::optional<std::uint32_t> stored = ReadStored(native);
  const std::uint32_t kept =
      stored.value_or(0) & ~(kStoredBits | kAttributeReadOnly | kAttributeDirectory | kAttributeNormal);
  const std::uint32_t wanted = kept | (bits & kStoredBits);
  // No attribute is kept as no extended attribute, so a file system without
  // them still takes a value without hidden, system or archive.
  const bool rewrite = stored ? *stored != wanted : wanted != 0;

  int failure = 0;
  mode_t mode = oldMode;
  if (rewrite) {
    // User extended attributes need write permission even for the owner, so a
    // read-only file is opened up while they change, as Windows allows.
    if (IsReadOnlyMode(mode) && ::chmod(native, mode | S_IWUSR) == 0) mode |= S_IWUSR;
    if (wanted == 0) {
      if (::removexattr(native, kXattrName) != 0 && errno != ENODATA) failure = errno;
    } else {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(wanted));
      if (::setxattr(native, kXattrName, text, static_cast<std::size_t>(length), 0) != 0) failure = errno;
    }
  }
  if (mode != newMode && ::chmod(native, newMode) != 0 && failure == 0) failure = errno;
  return failure;
}

bool IsReadOnlyMode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace korvo
