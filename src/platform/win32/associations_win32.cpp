// Windows: type descriptions and associated programs from the shell; file
// versions from the version resource through version.dll.
#include "platform/win32/windows_api.h"

#include <shellapi.h>
#include <winver.h>

// shellapi.h brings the A/W macro back; this file calls FindExecutableW by name.
#undef FindExecutable

#include <vector>

#include "platform/error.h"
#include "platform/formats/pe_version.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/com_win32.h"

namespace korvo {
namespace {

constexpr std::size_t kProgramBufferSize = MAX_PATH;
constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

Reason MissingReason(DWORD error) {
  return error == ERROR_ACCESS_DENIED ? Reason::kAccessDenied : Reason::kFileNotFound;
}

}  // namespace

std::wstring Win32TypeDescription(const std::wstring& path) {
  // The shell's file information wants COM on the calling thread; without it the call is tried anyway.
  const ComScope com;
  SHFILEINFOW info{};
  if (SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_TYPENAME) == 0) {
    const bool missing = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    const DWORD error = GetLastError();
    throw Error(L"Type", path, missing ? MissingReason(error) : Reason::kNoTypeDescription);
  }
  return info.szTypeName;
}

int Win32FindExecutable(const std::wstring& file, std::wstring& buffer) {
  wchar_t result[kProgramBufferSize] = {};
  const auto code = reinterpret_cast<INT_PTR>(FindExecutableW(file.c_str(), nullptr, result));
  result[kProgramBufferSize - 1] = L'\0';
  if (buffer.size() < kProgramBufferSize) buffer.resize(kProgramBufferSize, L' ');
  const std::wstring text(result);
  buffer.replace(0, text.size() + 1, text + L'\0');
  return static_cast<int>(code);
}

std::wstring Win32FileVersion(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();  // before the message's own allocations
    throw Error(L"GetFileVersion", path, MissingReason(error));
  }
  // A folder has no version; the documented answer for "no version" is empty text, not an error.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
  void* fixedData = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", &fixedData, &length) || fixedData == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedData);
  if (fixed->dwSignature != kFixedInfoSignature) return {};
  return VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

}  // namespace korvo
