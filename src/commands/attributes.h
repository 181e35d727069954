// /attr and the attribute letters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command.h"
#include "platform/platform.h"

namespace korvo {

/// An attribute letter and the attribute bit it names.
struct AttributeLetter {
  wchar_t letter;
  std::int32_t bit;
};

/// The letters /attr sets and /finfo shows, in /finfo's order. A letter's code, the
/// number /attr works with, is 1 << its place here: A 1, H 2, R 4, S 8.
inline constexpr std::array<AttributeLetter, 4> kAttributeLetters = {{
    {L'A', kAttributeArchive},
    {L'H', kAttributeHidden},
    {L'R', kAttributeReadOnly},
    {L'S', kAttributeSystem},
}};

/// What /attr changes.
struct AttributeArguments {
  std::wstring path;                ///< the text after the "]", one leading "\" removed
  std::wstring sign;                ///< the bracket's first character: "+" sets, "-" clears
  std::vector<std::int16_t> codes;  ///< one a letter after the sign; an unknown letter repeats the one before
};

/// The current-attribute code (A 1, H 2, R 4, S 8 added up) of a value; 0 when the normal bit is set.
int AttributeCode(std::int32_t value);

/// The value after applying a sign ("+" or "-") and a code (1, 2, 4 or 8) to `value`.
std::int32_t ApplyAttributeCode(std::int32_t value, const std::wstring& sign, std::int16_t code);

/// Reads the attributes of `name`, changes the one bit the code names, writes the value back.
void AttrSet(Platform& platform, FileSystem& fileSystem, const std::wstring& name, const std::wstring& sign,
             std::int16_t code);

/// Reads the bracket's sign and letters and the path after the bracket.
AttributeArguments ParseAttributes(const CommandText& command);
/// Applies the codes one at a time; a failed write does not end the command.
void RunAttributes(CommandContext& context, const AttributeArguments& arguments);

}  // namespace korvo
