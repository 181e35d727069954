// Registry value types and the number conversion shared by the /reg command and
// both registry layers, so that every path accepts the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvo {

/// The type a text such as "REG_SZ" names (case ignored); nothing for any other text.
std::optional<RegistryType> RegistryTypeFromText(std::wstring_view text);

/// A decimal text as a 32-bit signed integer: blanks around it, an optional sign,
/// digits with an optional "." fraction rounded to nearest (halves to even);
/// nothing for any other text or a result out of range.
std::optional<std::int32_t> ToInt32(std::wstring_view text);
/// The same conversion into a 64-bit signed integer.
std::optional<std::int64_t> ToInt64(std::wstring_view text);

/// A value ready to store: text for the string types, a number for the others.
struct RegistryData {
  RegistryType type = RegistryType::kString;
  std::wstring text;
  std::int64_t number = 0;  ///< within 32-bit range for kDword and kBinary
  bool operator==(const RegistryData&) const = default;
};

/// A write's value in the form its type stores; throws Error("RegWrite", name, ...) for a
/// value that does not fit the type's integer.
RegistryData PrepareRegistryWrite(const std::wstring& name, const RegValue& value, RegistryType type);

/// A stored value as a read gives it: a string type's text up to an embedded NUL, DWORD and
/// QWORD as signed decimal; nothing for a type korvo does not read (BINARY included).
std::optional<std::wstring> RegistryValueText(const RegistryData& stored);

}  // namespace korvo
