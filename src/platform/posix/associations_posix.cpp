// POSIX: type descriptions, associated programs and file versions.
#include "platform/posix/associations_posix.h"

namespace korvo {

std::wstring PosixTypeDescription(const std::wstring&, bool folder) { return folder ? L"Folder" : L"File"; }
int PosixFindExecutable(const std::wstring&, std::wstring& buffer) {
  buffer.assign(1, L'\0');
  return 31;
}
std::wstring PosixFileVersion(const std::wstring&) { return {}; }

}  // namespace korvo
