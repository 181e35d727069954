// The attribute arithmetic of /attr.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// The current-attribute code (A 1, H 2, R 4, S 8) of a value; 0 when the normal bit is set.
int AttributeCode(std::int32_t value);

/// The value after applying a sign ("+" or "-") and a code (1, 2, 4 or 8) to `value`.
std::int32_t ApplyAttributeCode(std::int32_t value, const std::wstring& sign, std::int16_t code);

/// Reads the attributes of `name`, changes the one bit the code names, writes the value back.
void AttrSet(Platform& platform, FileSystem& fileSystem, const std::wstring& name, const std::wstring& sign,
             std::int16_t code);

}  // namespace korvo
