// /finfo.
#include "commands/handlers.h"
#include "platform/error.h"

namespace korvo {

void RunFileInfo(CommandContext&) { throw Error(L"GetFile", L"", L"not built yet"); }

}  // namespace korvo
