// /reg.
#include "commands/handlers.h"
#include "platform/error.h"

namespace korvo {

void RunRegistry(CommandContext&) { throw Error(L"RegWrite", L"", L"not built yet"); }

}  // namespace korvo
