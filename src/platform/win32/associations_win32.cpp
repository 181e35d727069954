// Windows: type descriptions and associated programs from the shell; file
// versions from the version resource through version.dll.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/formats/pe_version.h"
#include "platform/layer.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/com_win32.h"
#include "platform/win32/library_win32.h"
#include "platform/win32/path_win32.h"
#include "text/text.h"

namespace korvo {
namespace {

constexpr std::size_t kProgramBufferSize = MAX_PATH;
constexpr std::intptr_t kLargestError = 32;
constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

Reason MissingReason(DWORD error) {
  return error == ERROR_ACCESS_DENIED ? Reason::kAccessDenied : Reason::kFileNotFound;
}

}  // namespace

std::wstring Win32TypeName(const std::wstring& name, DWORD attributes) {
  // From the name and the attributes alone: no file is opened, so no path is too long for it.
  const ComScope com;
  const auto* shell32 = Shell32();
  if (shell32 == nullptr) throw Error(L"Type", name, Reason::kLibraryNotAvailable);
  const DWORD kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  SHFILEINFOW info{};
  if (shell32->getFileInfo(name.c_str(), kind, &info, sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME) == 0 ||
      info.szTypeName[0] == L'\0') {
    throw Error(L"Type", name, Reason::kNoTypeDescription);
  }
  return info.szTypeName;
}

std::wstring Win32TypeDescription(const std::wstring& path) {
  const std::wstring full = Win32FullPath(path);
  const DWORD attributes = GetFileAttributesW(Win32ExtendedPath(full).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();  // before the message's own allocations
    throw Error(L"Type", path, MissingReason(error));
  }
  return Win32TypeName(full.substr(LastComponentStart(full)), attributes);
}

std::optional<std::wstring> ProgramFromFindResult(std::intptr_t result, const std::wstring& program) {
  // An empty answer names no program either.
  if (result <= kLargestError || program.empty()) return std::nullopt;
  return program;
}

std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) {
  const std::wstring full = Win32FullPath(path);
  if (full.size() < MAX_PATH) {
    const auto* shell32 = Shell32();
    if (shell32 == nullptr) return std::nullopt;
    wchar_t result[kProgramBufferSize] = {};
    const auto code = reinterpret_cast<INT_PTR>(shell32->findExecutable(full.c_str(), nullptr, result));
    result[kProgramBufferSize - 1] = L'\0';
    return ProgramFromFindResult(code, result);
  }
  // FindExecutableW copies the path into MAX_PATH buffers (and under Wine a far longer
  // one ends the process): the file must exist, then its kind alone gives the answer.
  const DWORD attributes = GetFileAttributesW(Win32ExtendedPath(full).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return Win32ProgramForName(full.substr(LastComponentStart(full)), full);
}

std::optional<std::wstring> Win32ProgramForName(const std::wstring& name, const std::wstring& fullPath) {
  const std::size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos || dot + 1 == name.size()) return std::nullopt;
  const std::wstring extension = name.substr(dot);
  // A program is its own program, as FindExecutableW answers for one.
  for (const wchar_t* own : {L".exe", L".com", L".bat", L".cmd", L".pif"}) {
    if (text::Equal(extension, own)) return fullPath;
  }
  const auto* shlwapi = Shlwapi();
  if (shlwapi == nullptr) return std::nullopt;
  wchar_t result[kProgramBufferSize] = {};
  DWORD length = kProgramBufferSize;
  if (shlwapi->assocQueryString(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, extension.c_str(), L"open", result, &length) !=
          S_OK ||
      result[0] == L'\0') {
    return std::nullopt;
  }
  return std::wstring(result);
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
  const auto* version = Version();
  if (version == nullptr) throw Error(L"GetFileVersion", path, Reason::kLibraryNotAvailable);
  const DWORD size = version->infoSize(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> data(size);
  if (!version->info(path.c_str(), 0, size, data.data())) return {};
  void* fixedData = nullptr;
  UINT length = 0;
  if (!version->queryValue(data.data(), L"\\", &fixedData, &length) || fixedData == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedData);
  if (fixed->dwSignature != kFixedInfoSignature) return {};
  return VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

}  // namespace korvo
