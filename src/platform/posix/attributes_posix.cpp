// POSIX: attribute values on permission bits and the user.DOSATTRIB extended attribute.
#include "platform/posix/attributes_posix.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/platform.h"
#include "platform/posix/in_place_posix.h"

namespace korvo {
namespace {

constexpr std::uint32_t kStoredBits = kAttributeHidden | kAttributeSystem | kAttributeArchive;
constexpr const char* kXattrName = "user.DOSATTRIB";

// The value starts with "0x" and hex digits, in the plain text form and in
// the binary form newer Samba versions write, which begins with that text.
std::optional<std::uint32_t> ReadStored(const Changeable& entry) {
  char buffer[256];
  std::size_t size = 0;
  if (!GetAttribute(entry, kXattrName, buffer, sizeof buffer - 1, size)) return std::nullopt;
  buffer[size] = '\0';
  if (size < 3 || buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(buffer + 2, nullptr, 16));
}

}  // namespace

SysResult PosixGetAttributes(int entryFd, int folder, const std::string& name, std::int32_t& read) {
  struct stat info {};
  if (::fstat(entryFd, &info) != 0) return SysResult::LastErrno();
  std::uint32_t value = 0;
  if (S_ISDIR(info.st_mode)) value |= kAttributeDirectory;
  if (IsReadOnlyMode(info.st_mode)) value |= kAttributeReadOnly;
  value |= ReadStored(OpenEntry(entryFd, folder, name)).value_or(0) & kStoredBits;
  if (value == 0) value = kAttributeNormal;
  read = static_cast<std::int32_t>(value);
  return {};
}

SysResult PosixSetAttributes(int entryFd, int folder, const std::string& name, std::int32_t value) {
  Changeable entry;
  if (SysResult opened = OpenForChange(entryFd, folder, name, entry); !opened) return opened;
  struct stat info {};
  if (::fstat(entry.Fd(), &info) != 0) return SysResult::LastErrno();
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
  const std::optional<std::uint32_t> stored = ReadStored(entry);
  const std::uint32_t kept =
      stored.value_or(0) & ~(kStoredBits | kAttributeReadOnly | kAttributeDirectory | kAttributeNormal);
  const std::uint32_t wanted = kept | (bits & kStoredBits);
  // No attribute is kept as no extended attribute, so a file system without
  // them still takes a value without hidden, system or archive.
  const bool rewrite = stored ? *stored != wanted : wanted != 0;

  SysResult failure;
  mode_t mode = oldMode;
  if (rewrite) {
    // User extended attributes need write permission even for the owner, so a
    // read-only file is opened up while they change, as Windows allows.
    if (IsReadOnlyMode(mode) && ChangeMode(entry, mode | S_IWUSR)) mode |= S_IWUSR;
    if (wanted == 0) {
      // One gone already is as good as removed.
      if (SysResult removed = RemoveAttribute(entry, kXattrName); !removed.Is(ENODATA)) failure = removed;
    } else {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(wanted));
      failure = SetAttribute(entry, kXattrName, text, static_cast<std::size_t>(length));
    }
  }
  if (mode != newMode) {
    if (SysResult changed = ChangeMode(entry, newMode); failure) failure = changed;
  }
  return failure;
}

bool IsReadOnlyMode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace korvo
