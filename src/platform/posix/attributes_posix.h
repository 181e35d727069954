// POSIX: Windows-style attribute values kept in permission bits and the
// extended attribute "user.DOSATTRIB".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/posix/error_posix.h"

namespace korvo {

/// The attribute value of the entry a look opened (a bare path descriptor), which stands in
/// `folder` under `name`: directory from the status, read-only from the write bits,
/// hidden/system/archive from user.DOSATTRIB; normal (0x80) when none is set.
SysResult PosixGetAttributes(int entryFd, int folder, const std::string& name, std::int32_t& read);

/// Writes read-only into the write bits and hidden/system/archive into user.DOSATTRIB, on the
/// entry as opened again through where it stands and checked there (see InPlaceRefusal);
/// a failure is that of the first part that could not be written.
SysResult PosixSetAttributes(int entryFd, int folder, const std::string& name, std::int32_t value);

/// True when no write permission bit is set: korvo's read-only attribute.
bool IsReadOnlyMode(mode_t mode);

}  // namespace korvo
