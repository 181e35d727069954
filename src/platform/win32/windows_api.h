// Windows: the one place windows.h is included. The A/W macros that share a name
// with korvo's own operations are removed; the layer calls the ...W functions by name.
#pragma once

#include <windows.h>

#undef CreateDirectory
#undef DeleteFile
#undef FindExecutable
#undef GetFileAttributes
#undef MoveFile
#undef ReplaceFile
#undef SetFileAttributes
