// The attribute arithmetic of /attr.
#pragma once

#include <cstdint>
#include <string>

namespace korvo {

class System;

/// Attribute bits as the file system numbers them.
inline constexpr std::int32_t kAttributeReadOnly = 0x01;
inline constexpr std::int32_t kAttributeHidden = 0x02;
inline constexpr std::int32_t kAttributeSystem = 0x04;
inline constexpr std::int32_t kAttributeDirectory = 0x10;
inline constexpr std::int32_t kAttributeArchive = 0x20;
inline constexpr std::int32_t kAttributeNormal = 0x80;

/// The current-attribute code (A 1, H 2, R 4, S 8) of a value; 0 when the normal bit is set.
int AttributeCode(std::int32_t value);

/// The value after applying a sign ("+" or "-") and a code (1, 2, 4 or 8) to `value`.
std::int32_t ApplyAttributeCode(std::int32_t value, const std::wstring& sign, std::int16_t code);

/// Reads the attributes of `name`, changes the one bit the code names, writes the value back.
void AttrSet(System& system, const std::wstring& name, const std::wstring& sign, std::int16_t code);

}  // namespace korvo
