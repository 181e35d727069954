// /reg: writes, deletes, or backs up into a text file, one registry value.
#pragma once

#include <string>

#include "commands/command.h"

namespace korvo {

/// What /reg does to which value.
struct RegistryArguments {
  wchar_t operation = L'\0';  ///< the bracket's first character in upper case: '+', '-' or 'R'
  std::wstring name;          ///< the first ";" item, trimmed (for 'R', `name } file` or `name }} file`)
  std::wstring value;         ///< the second item, trimmed; empty when absent
  std::wstring type;          ///< the third item, trimmed, in upper case; empty when absent
};

/// Reads the bracket's operation and the items after the bracket.
RegistryArguments ParseRegistry(const CommandText& command);
/// Backs up, then writes or deletes: a value the type cannot hold ends the command first.
void RunRegistry(CommandContext& context, const RegistryArguments& arguments);

}  // namespace korvo
