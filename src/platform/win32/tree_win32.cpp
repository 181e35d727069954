// Windows: iterative tree removal and tree size on FindFirstFileExW listings.
#include "platform/win32/tree_win32.h"

#include <utility>

#include "platform/error.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/path_win32.h"

namespace korvo {
namespace {

// Lists a folder's contents; an empty listing of a root counts as empty, not as missing.
std::vector<Entry> ListFolder(const std::wstring& operation, const std::wstring& folder) {
  std::vector<Entry> entries;
  const DWORD error = FindEntries(JoinPath(folder, L"*"), entries);
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) ThrowWin32Error(operation, folder, error);
  return entries;
}

// Runs a removal; with force a read-only entry is made writable first and the
// attribute is put back when the removal still fails, so nothing changes then.
template <typename Remove>
DWORD RemoveEntry(const std::wstring& path, DWORD attributes, bool force, Remove remove) {
  const std::wstring extended = Win32ExtendedPath(path);
  const bool unlock = force && (attributes & FILE_ATTRIBUTE_READONLY);
  if (unlock) {
    const DWORD writable = attributes & kSettable & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!SetFileAttributesW(extended.c_str(), writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable)) return GetLastError();
  }
  if (remove(extended.c_str())) return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  if (unlock) SetFileAttributesW(extended.c_str(), attributes & kSettable);
  return error;
}

}  // namespace

// A symbolic link, junction or mount point names another place: it is removed,
// never entered. A reparse point without a name-surrogate tag (a cloud placeholder,
// a deduplicated file) holds its own contents. An unknown tag counts as a link.
bool IsLink(const Entry& entry) {
  if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return entry.reparseTag == 0 || IsReparseTagNameSurrogate(entry.reparseTag);
}

// The entries matching a name or a wildcard pattern, "." and ".." left out. Returns
// the Win32 error of the search (ERROR_SUCCESS when it ran, even with no match left).
DWORD FindEntries(const std::wstring& fullPattern, std::vector<Entry>& entries) {
  WIN32_FIND_DATAW data;
  HANDLE found = FindFirstFileExW(Win32ExtendedPath(fullPattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                  nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (found == INVALID_HANDLE_VALUE) return GetLastError();
  UniqueFindHandle search(found);
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
    const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entries.push_back({name, data.dwFileAttributes, tag, size});
  } while (FindNextFileW(search.get(), &data));
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

DWORD RemoveFileEntry(const std::wstring& path, DWORD attributes, bool force) {
  return RemoveEntry(path, attributes, force, [](const wchar_t* p) { return DeleteFileW(p) != 0; });
}

DWORD RemoveFolderEntry(const std::wstring& path, DWORD attributes, bool force) {
  return RemoveEntry(path, attributes, force, [](const wchar_t* p) { return RemoveDirectoryW(p) != 0; });
}

// Removes a folder and everything below it. An explicit stack, not recursion, so
// that depth costs heap and never the thread's stack; links are removed, not entered.
DWORD RemoveTree(const std::wstring& root, DWORD rootAttributes, bool force) {
  struct Pending {
    std::wstring path;
    DWORD attributes;
    bool listed;
  };
  std::vector<Pending> stack{{root, rootAttributes, false}};
  while (!stack.empty()) {
    if (stack.back().listed) {
      if (const DWORD error = RemoveFolderEntry(stack.back().path, stack.back().attributes, force); error) return error;
      stack.pop_back();
      continue;
    }
    stack.back().listed = true;
    const std::wstring folder = stack.back().path;
    std::vector<Entry> entries;
    // An empty listing of a root counts as empty, not as missing.
    if (const DWORD error = FindEntries(JoinPath(folder, L"*"), entries); error && error != ERROR_FILE_NOT_FOUND) {
      return error;
    }
    for (const auto& entry : entries) {
      const std::wstring child = JoinPath(folder, entry.name);
      DWORD error = ERROR_SUCCESS;
      if (!IsFolder(entry.attributes)) {
        error = RemoveFileEntry(child, entry.attributes, force);
      } else if (IsLink(entry)) {
        error = RemoveFolderEntry(child, entry.attributes, force);
      } else {
        stack.push_back({child, entry.attributes, false});
      }
      if (error) return error;
    }
  }
  return ERROR_SUCCESS;
}

// The total size of the files below a folder, links not entered.
unsigned long long TreeSize(const std::wstring& root) {
  unsigned long long total = 0;
  std::vector<std::wstring> pending{root};
  while (!pending.empty()) {
    const std::wstring folder = std::move(pending.back());
    pending.pop_back();
    for (const auto& entry : ListFolder(L"Size", folder)) {
      if (!IsFolder(entry.attributes)) {
        total += entry.size;
      } else if (!IsLink(entry)) {
        pending.push_back(JoinPath(folder, entry.name));
      }
    }
  }
  return total;
}

}  // namespace korvo
