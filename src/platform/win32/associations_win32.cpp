// Windows: type descriptions, associated programs and file versions.
#include "platform/win32/associations_win32.h"

namespace korvo {

std::wstring Win32TypeDescription(const std::wstring&, bool folder) { return folder ? L"Folder" : L"File"; }
int Win32FindExecutable(const std::wstring&, std::wstring& buffer) {
  buffer.assign(1, L'\0');
  return 31;
}
std::wstring Win32FileVersion(const std::wstring&) { return {}; }

}  // namespace korvo
