#include "platform/shared/registry_value.h"

#include <array>
#include <limits>

#include "platform/error.h"
#include "text/text.h"

namespace korvo {
namespace {

struct TypeName {
  const wchar_t* name;
  RegistryType type;
};

constexpr std::array<TypeName, 5> kTypes = {{
    {L"REG_SZ", RegistryType::kString},
    {L"REG_EXPAND_SZ", RegistryType::kExpandString},
    {L"REG_DWORD", RegistryType::kDword},
    {L"REG_BINARY", RegistryType::kBinary},
    {L"REG_QWORD", RegistryType::kQword},
}};

constexpr auto kInt32Limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Works on the magnitude so that rounding is the same on both sides of zero;
// `limit` is the largest magnitude allowed for a positive result, one more for a negative one.
std::optional<std::int64_t> ToWhole(std::wstring_view text, std::uint64_t limit) {
  std::size_t at = 0;
  const std::size_t end = text.size();
  while (at < end && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < end && (text[at] == L'+' || text[at] == L'-')) {
    negative = text[at] == L'-';
    ++at;
  }
  const std::uint64_t allowed = negative ? limit + 1 : limit;
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  std::size_t digits = 0;
  for (; at < end && IsDigit(text[at]); ++at, ++digits) {
    const auto digit = static_cast<std::uint64_t>(text[at] - L'0');
    if (magnitude > (allowed - digit) / 10) {
      tooLarge = true;  // keep scanning: garbage after the digits still decides the outcome
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  // 0 below a half, 1 exactly a half, 2 above a half.
  int fraction = 0;
  if (at < end && text[at] == L'.') {
    ++at;
    bool first = true;
    for (; at < end && IsDigit(text[at]); ++at, ++digits) {
      if (first) {
        fraction = text[at] > L'5' ? 2 : (text[at] == L'5' ? 1 : 0);
        first = false;
      } else if (fraction == 1 && text[at] != L'0') {
        fraction = 2;
      }
    }
  }
  while (at < end && IsBlank(text[at])) ++at;
  if (at != end || digits == 0 || tooLarge) return std::nullopt;
  if (fraction == 2 || (fraction == 1 && (magnitude & 1) != 0)) {
    if (magnitude == allowed) return std::nullopt;
    ++magnitude;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // -(2^63) has no positive counterpart; build it without overflowing.
  return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

}  // namespace

std::optional<RegistryType> RegistryTypeFromText(std::wstring_view text) {
  for (const auto& row : kTypes) {
    if (text::Equal(text, row.name)) return row.type;
  }
  return std::nullopt;
}

std::optional<std::int32_t> ToInt32(std::wstring_view text) {
  const auto whole = ToWhole(text, kInt32Limit);
  if (!whole) return std::nullopt;
  return static_cast<std::int32_t>(*whole);
}

std::optional<std::int64_t> ToInt64(std::wstring_view text) {
  return ToWhole(text, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

RegistryData PrepareRegistryWrite(const std::wstring& name, const RegValue& value, RegistryType type) {
  RegistryData data;
  data.type = type;
  const bool is32 = data.type == RegistryType::kDword || data.type == RegistryType::kBinary;
  const bool is64 = data.type == RegistryType::kQword;
  if (!is32 && !is64) {
    if (const auto* textValue = std::get_if<std::wstring>(&value)) {
      data.text = *textValue;
    } else if (const auto* small = std::get_if<std::int32_t>(&value)) {
      data.text = std::to_wstring(*small);
    } else {
      data.text = std::to_wstring(std::get<std::int64_t>(value));
    }
    return data;
  }
  std::optional<std::int64_t> number;
  if (const auto* textValue = std::get_if<std::wstring>(&value)) {
    number = is64 ? ToInt64(*textValue) : ToWhole(*textValue, kInt32Limit);
  } else if (const auto* small = std::get_if<std::int32_t>(&value)) {
    number = *small;
  } else if (const auto wide = std::get<std::int64_t>(value);
             is64 ||
             (wide >= std::numeric_limits<std::int32_t>::min() && wide <= std::numeric_limits<std::int32_t>::max())) {
    number = wide;
  }
  if (!number.has_value()) throw Error(L"RegWrite", name, Reason::kTypeMismatch);
  data.number = number.value();
  return data;
}

std::optional<std::wstring> RegistryValueText(const RegistryData& stored) {
  switch (stored.type) {
    case RegistryType::kString:
    case RegistryType::kExpandString:
      // Stored texts need not end in NUL, and one inside ends the text.
      return stored.text.substr(0, stored.text.find(L'\0'));
    case RegistryType::kDword: return std::to_wstring(static_cast<std::int32_t>(stored.number));
    case RegistryType::kQword: return std::to_wstring(stored.number);
    case RegistryType::kBinary: break;
  }
  return std::nullopt;
}

}  // namespace korvo
