// Helpers for the Windows-only layer tests: long trees made
// with the "\\?\" form directly (independent of the layer under test).
#pragma once

#include <string>

#include "fails_with.h"
#include "platform/win32/windows_api.h"

namespace korvo::testing {

/// The "\\?\" form of an absolute drive path, for calls made by the tests themselves.
inline std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }

/// Creates one folder level through the "\\?\" form.
inline bool MakeFolderDirect(const std::wstring& path) {
  return CreateDirectoryW(Extended(path).c_str(), nullptr) != 0;
}

/// Creates (or replaces) a file with the given bytes through the "\\?\" form.
inline bool MakeFileDirect(const std::wstring& path, const std::string& bytes = "x") {
  HANDLE file =
      CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
  CloseHandle(file);
  return ok && written == bytes.size();
}

/// True when anything exists at the path.
inline bool ExistsDirect(const std::wstring& path) {
  return GetFileAttributesW(Extended(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

/// Adds the read-only attribute, keeping the others.
inline void SetReadOnly(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(Extended(path).c_str());
  SetFileAttributesW(Extended(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

}  // namespace korvo::testing
