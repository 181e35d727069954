// /lnk and /url.
#include "commands/handlers.h"
#include "platform/error.h"

namespace korvo {

void RunLink(CommandContext&) { throw Error(L"LnkCreate", L"", L"not built yet"); }
void RunUrl(CommandContext&) { throw Error(L"CreateShortcut", L"", L"not built yet"); }

}  // namespace korvo
