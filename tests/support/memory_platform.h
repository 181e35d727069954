// An in-memory platform for the command tests: simulated files and folders,
// a record of every call with its arguments, and any call made to fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/formats/lnk_writer.h"
#include "platform/platform.h"
#include "platform/shared/registry_value.h"

namespace korvo::testing {

/// One call the double received, as values.
struct Call {
  Call(std::wstring operation, std::wstring path, std::wstring other = {}, std::int32_t value = 0, bool force = false)
      : operation(std::move(operation)), path(std::move(path)), other(std::move(other)), value(value), force(force) {}
  std::wstring operation;
  std::wstring path;       ///< the path or name it was handed (a move's source)
  std::wstring other;      ///< a move's destination, a .url's address; empty otherwise
  std::int32_t value = 0;  ///< an attribute write's value
  bool force = false;      ///< a delete's force flag
  bool operator==(const Call&) const = default;
};
/// How a failed comparison shows a call.
void PrintTo(const Call& call, std::ostream* out);

/// Orders paths without regard to case, as Windows compares them.
struct PathLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class MemoryPlatform : public Platform {
 public:
  struct Entry {
    bool folder = false;
    std::int32_t attributes = kAttributeArchive;
    std::wstring content;  ///< a file's text as written by WriteLine; its characters are the file's bytes
    bool operator==(const Entry&) const = default;
  };
  /// One OpenTextFile call.
  struct TextFileOpen {
    std::wstring path;
    OpenMode mode = OpenMode::kReplace;
    bool create = false;
    bool operator==(const TextFileOpen&) const = default;
  };
  /// A registry value as a write hands it over.
  struct RegistryValue {
    RegValue value;
    RegistryType type = RegistryType::kString;
    bool operator==(const RegistryValue&) const = default;
  };
  /// A registry key: its values by folded name ("" for the default), as stored.
  struct RegistryKey {
    std::map<std::wstring, RegistryData> values;
    bool operator==(const RegistryKey&) const = default;
  };

  MemoryPlatform();

  /// Adds a folder and its missing parents.
  void AddFolder(const std::wstring& path);
  /// Adds a file (and its missing parent folders).
  void AddFile(const std::wstring& path, const std::wstring& content = L"",
               std::int32_t attributes = kAttributeArchive);
  bool HasFile(const std::wstring& path) const;
  bool HasFolder(const std::wstring& path) const;
  /// The file's content; empty when missing.
  std::wstring Content(const std::wstring& path) const;
  Entry* Find(const std::wstring& path);
  /// The path as the double keeps it: "/" as "\\", no trailing separator, "." and ".." taken
  /// out, and a relative path taken from `currentFolder` when one is set.
  std::wstring FullPath(const std::wstring& path) const;

  /// Sets a registry value as a write would (its key and parents created), without a call.
  void SetRegistryValue(const std::wstring& name, const RegValue& value, RegistryType type);
  /// A registry value by its name, as a write would have handed it over; nothing when absent.
  std::optional<RegistryValue> RegistryValueAt(const std::wstring& name) const;
  /// True when the key the name lies in (the name itself, when it ends in "\") exists.
  bool HasRegistryKey(const std::wstring& name) const;

  /// Makes every later call of the named operation (such as "DeleteFile") fail.
  void Fail(const std::wstring& operation) { failing.insert(operation); }
  /// Records a call and throws when it was told to fail.
  void Record(Call call);
  /// Records a call naming one path (or nothing).
  void Record(const std::wstring& operation, const std::wstring& path) { Record(Call{operation, path}); }
  /// Makes this platform's state a copy of another's, with no calls, messages or traces.
  void ResetTo(const MemoryPlatform& other);
  /// The calls of one operation, in order.
  std::vector<Call> CallsOf(const std::wstring& operation) const;
  /// The paths of one operation's calls, in order.
  std::vector<std::wstring> PathsOf(const std::wstring& operation) const;

  std::unique_ptr<FileSystem> CreateFileSystem() override;
  std::unique_ptr<Shell> CreateShell() override;
  std::unique_ptr<Registry> CreateRegistry() override;
  System& GetSystem() override;
  Trace& GetTrace() override;
  /// Traces into `traceLines` from now on, stamped 2026-12-13T10:15:02.123Z by process 4711.
  void StartTrace();

  // State the tests set up and inspect.
  std::map<std::wstring, Entry, PathLess> entries;
  std::vector<Call> calls;
  std::set<std::wstring> failing;
  std::wstring commandLine;
  std::wstring currentFolder;  ///< where relative paths start; empty: they are kept as written
  std::vector<std::pair<std::wstring, std::wstring>> messages;  ///< text, title
  std::vector<std::wstring> traces;
  std::vector<std::string> traceLines;                          ///< whole trace lines after StartTrace, "\n" included
  std::vector<TextFileOpen> opens;                              ///< every OpenTextFile call, in order
  std::map<std::wstring, std::wstring> specialFolders;          ///< shell name -> path
  std::map<std::wstring, LnkFields, PathLess> links;            ///< saved .lnk files, as the shared rules made them
  std::map<std::wstring, std::string, PathLess> urls;           ///< saved .url files' bytes
  std::map<std::wstring, RegistryKey> registry;                 ///< keys by folded path ("HKEY_CURRENT_USER\X")
  std::map<std::wstring, std::wstring, PathLess> associations;  ///< file path -> program
  int fileSystemsCreated = 0;
  int fileSystemsReleased = 0;
  bool recordCalls = true;  ///< false keeps `calls` empty (the fuzz target needs no record)

 private:
  std::unique_ptr<System> system_;
  Trace trace_;
};

/// The path without trailing separators, "\" and "/" treated alike, "." and ".." taken out.
std::wstring NormalisePath(const std::wstring& path);
/// The parent of a normalised path ("\\" for a child of the root); empty for a top-level name or the root.
std::wstring ParentPath(const std::wstring& path);

}  // namespace korvo::testing
