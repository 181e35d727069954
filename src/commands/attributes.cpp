// /attr.
#include "commands/attributes.h"

#include "commands/arguments.h"
#include "commands/handlers.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {

int AttributeCode(std::int32_t value) {
  int code = 0;
  if (value & kAttributeArchive) code += 1;
  if (value & kAttributeHidden) code += 2;
  if (value & kAttributeReadOnly) code += 4;
  if (value & kAttributeSystem) code += 8;
  if (value & kAttributeNormal) code = 0;
  return code;
}

std::int32_t ApplyAttributeCode(std::int32_t value, const std::wstring& sign, std::int16_t code) {
  const int current = AttributeCode(value);
  const bool set = text::Equal(sign, L"+");
  const bool clear = text::Equal(sign, L"-");
  // Each code's bit is judged present from the current-attribute code: A is its
  // bit 0, H bit 1, R bit 2, S bit 3.
  std::int32_t bit = 0;
  bool present = false;
  // Kept as a table: one row per line would hide its columns.
  // clang-format off
  switch (code) {
    case 1: bit = kAttributeArchive; present = (current & 1) != 0; break;
    case 2: bit = kAttributeHidden; present = (current & 2) != 0; break;
    case 4: bit = kAttributeReadOnly; present = (current & 4) != 0; break;
    case 8: bit = kAttributeSystem; present = (current & 8) != 0; break;
    default: return value;
  }
  // clang-format on
  // Unsigned arithmetic: -1 plus a bit must wrap, as the 32-bit value does.
  const auto raw = static_cast<std::uint32_t>(value);
  if (set && !present) return static_cast<std::int32_t>(raw + static_cast<std::uint32_t>(bit));
  if (clear && present) return static_cast<std::int32_t>(raw - static_cast<std::uint32_t>(bit));
  return value;
}

void AttrSet(Platform& platform, FileSystem& fileSystem, const std::wstring& name, const std::wstring& sign,
             std::int16_t code) {
  // A path that cannot be read counts as -1.
  const std::int32_t value = fileSystem.GetAttributes(name).value_or(-1);
  // A failed write does not end the command (a path that cannot be read fails
  // here); only the trace notes it.
  if (const Outcome written = fileSystem.SetAttributes(name, ApplyAttributeCode(value, sign, code)); !written) {
    platform.GetTrace().Note(L"SetFileAttributes", name, written.ReasonLine());
  }
}

void RunAttributes(CommandContext& command) {
  command.strCmd = StripLeadingBackslash(TextAfterBracket(command.strCmd));
  const std::wstring& letters = command.strArg;
  const std::wstring sign = text::Left(letters, 1);
  std::int16_t code = 0;
  for (std::size_t i = 1; i < letters.size(); ++i) {
    switch (text::UpperChar(letters[i])) {
      case L'S': code = 8; break;
      case L'R': code = 4; break;
      case L'H': code = 2; break;
      case L'A': code = 1; break;
      default: break;  // an unknown letter repeats the previous code
    }
    AttrSet(command.platform, command.fileSystem, command.strCmd, sign, code);
  }
}

}  // namespace korvo
