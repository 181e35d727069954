// POSIX: Windows-style attribute values kept in permission bits and the
// extended attribute "user.DOSATTRIB".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace korvo {

/// The attribute value of an open entry (a bare path descriptor will do): directory from the status, read-only
/// from the write bits, hidden/system/archive from user.DOSATTRIB; normal (0x80)
/// when none is set; -1 when it cannot be read.
std::int32_t PosixGetAttributes(int entryFd);

/// Writes read-only into the write bits and hidden/system/archive into
/// user.DOSATTRIB; 0, or the errno of the first part that could not be written.
int PosixSetAttributes(int entryFd, std::int32_t value);

/// True when no write permission bit is set: korvo's read-only attribute.
bool IsReadOnlyMode(mode_t mode);

}  // namespace korvo
