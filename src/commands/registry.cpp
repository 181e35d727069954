// /reg: writes, deletes, or backs up into a text file, one registry value.
#include "commands/registry.h"

#include <memory>
#include <vector>

#include "commands/arguments.h"
#include "platform/error.h"
#include "platform/platform.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/registry_value.h"
#include "text/text.h"

namespace korvo {
namespace {

// The short type words are widened; the integer types get their number here, once,
// so a value that does not convert ends the command before the registry is touched.
RegValue WidenType(const std::wstring& name, const std::wstring& value, std::wstring& type) {
  if (type.empty() || type == L"STRING") {
    type = L"REG_SZ";
    return value;
  }
  if (type == L"DWORD") type = L"REG_DWORD";
  if (type == L"BINARY") type = L"REG_BINARY";
  if (type == L"REG_DWORD" || type == L"REG_BINARY") {
    const auto number = ToInt32(value);
    if (!number) throw Error(L"RegWrite", name, Reason::kTypeMismatch);
    return *number;
  }
  if (type == L"REG_QWORD") {
    const auto number = ToInt64(value);
    if (!number) throw Error(L"RegWrite", name, Reason::kTypeMismatch);
    return *number;
  }
  return value;
}

// The type a write names. A bad name is reported before a type outside the five,
// as the registry checks the name first.
RegistryType WriteType(const std::wstring& name, const std::wstring& type) {
  const auto known = RegistryTypeFromText(type);
  if (known) return *known;
  ParseRegistryName(name, L"RegWrite");
  throw Error(L"RegWrite", name, Reason::kUnsupportedType, type);
}

}  // namespace

RegistryArguments ParseRegistry(const CommandText& command) {
  // The appended ";" makes the last piece always empty: an item is present only
  // when another one follows it.
  const std::vector<std::wstring> items = text::Split(TextAfterBracket(command.strCmd) + L";", L";");
  const std::size_t last = items.size() - 1;
  RegistryArguments arguments;
  arguments.operation = command.strArg.empty() ? L'\0' : text::UpperChar(command.strArg.front());
  arguments.name = text::Trim(items[0]);
  if (last > 1) arguments.value = text::Trim(items[1]);
  if (last > 2) arguments.type = text::Upper(text::Trim(items[2]));
  return arguments;
}

void RunRegistry(CommandContext& context, const RegistryArguments& arguments) {
  const std::wstring& name = arguments.name;
  const std::unique_ptr<Registry> registry = context.platform.CreateRegistry();

  if (arguments.operation == L'R') {
    if (!text::Contains(name, L"}")) return;
    const OutputTarget target = ReadOutputTarget(name);
    const std::wstring current = registry->Read(target.subject);
    const std::unique_ptr<TextStream> backup = context.fileSystem.OpenTextFile(target.file, target.mode, true);
    backup->WriteLine(current + L"#");
    backup->Close();
    context.platform.GetTrace().Wrote(target.file);
  }

  std::wstring type = arguments.type;
  const RegValue converted = WidenType(name, arguments.value, type);
  if (arguments.operation == L'+') registry->Write(name, converted, WriteType(name, type));
  if (arguments.operation == L'-') registry->Delete(name);
}

}  // namespace korvo
