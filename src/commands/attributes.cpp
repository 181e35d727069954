// /attr.
#include "commands/attributes.h"

#include "commands/arguments.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {
namespace {

constexpr std::int16_t CodeAt(std::size_t place) { return static_cast<std::int16_t>(1 << place); }

}  // namespace

int AttributeCode(std::int32_t value) {
  if (value & kAttributeNormal) return 0;
  int code = 0;
  for (std::size_t place = 0; place < kAttributeLetters.size(); ++place) {
    if (value & kAttributeLetters[place].bit) code += CodeAt(place);
  }
  return code;
}

std::int32_t ApplyAttributeCode(std::int32_t value, const std::wstring& sign, std::int16_t code) {
  std::int32_t bit = 0;
  for (std::size_t place = 0; place < kAttributeLetters.size(); ++place) {
    if (code == CodeAt(place)) bit = kAttributeLetters[place].bit;
  }
  if (bit == 0) return value;
  // The bit is judged present from the current-attribute code, not from the bit itself.
  const bool present = (AttributeCode(value) & code) != 0;
  // Unsigned arithmetic: -1 plus a bit must wrap, as the 32-bit value does.
  const auto raw = static_cast<std::uint32_t>(value);
  if (text::Equal(sign, L"+") && !present) return static_cast<std::int32_t>(raw + static_cast<std::uint32_t>(bit));
  if (text::Equal(sign, L"-") && present) return static_cast<std::int32_t>(raw - static_cast<std::uint32_t>(bit));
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

AttributeArguments ParseAttributes(const CommandText& command) {
  AttributeArguments arguments;
  arguments.path = StripLeadingBackslash(TextAfterBracket(command.strCmd));
  const std::wstring& letters = command.strArg;
  arguments.sign = text::Left(letters, 1);
  std::int16_t code = 0;
  for (std::size_t i = 1; i < letters.size(); ++i) {
    const wchar_t letter = text::UpperChar(letters[i]);
    for (std::size_t place = 0; place < kAttributeLetters.size(); ++place) {
      if (letter == kAttributeLetters[place].letter) code = CodeAt(place);
    }
    arguments.codes.push_back(code);
  }
  return arguments;
}

void RunAttributes(CommandContext& context, const AttributeArguments& arguments) {
  for (const std::int16_t code : arguments.codes) {
    AttrSet(context.platform, context.fileSystem, arguments.path, arguments.sign, code);
  }
}

}  // namespace korvo
