// What the commands need of the operating system. Interfaces only: no OS type
// appears here. Every operation that fails throws korvo::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/error.h"
#include "platform/trace.h"

namespace korvo {

/// Attribute bits as the file system numbers them, in the values FileSystem reads and writes.
inline constexpr std::int32_t kAttributeReadOnly = 0x01;
inline constexpr std::int32_t kAttributeHidden = 0x02;
inline constexpr std::int32_t kAttributeSystem = 0x04;
inline constexpr std::int32_t kAttributeDirectory = 0x10;
inline constexpr std::int32_t kAttributeArchive = 0x20;
inline constexpr std::int32_t kAttributeNormal = 0x80;

/// What a name was found to be: a link counts as what it leads to.
enum class EntryKind { kNone, kFile, kFolder };

/// How a text file is opened: replace its contents, or add at its end.
enum class OpenMode { kReplace, kAppend };

/// An open text file in the 8-bit code page. Lines that the code page cannot
/// represent fail before the file is created or changed.
class TextStream {
 public:
  virtual ~TextStream() = default;
  /// Writes the text and CR LF.
  virtual void WriteLine(const std::wstring& text) = 0;
  /// Closes the file; a stream released without Close is closed by its release.
  virtual void Close() = 0;
};

/// A file or folder item; every property is read when asked and may fail.
class Item {
 public:
  virtual ~Item() = default;
  /// Absolute path (a folder without a trailing separator unless it is a root).
  virtual std::wstring Path() = 0;
  /// Last component of the path.
  virtual std::wstring Name() = 0;
  /// The parent folder's path; fails for a root.
  virtual std::wstring ParentFolder() = 0;
  /// Dates in the system's default date-and-time text.
  virtual std::wstring DateCreated() = 0;
  virtual std::wstring DateLastModified() = 0;
  virtual std::wstring DateLastAccessed() = 0;
  /// The shell's type description, such as "Text Document".
  virtual std::wstring Type() = 0;
  /// Size in bytes as decimal text; a folder's is the total of its contents.
  virtual std::wstring Size() = 0;
};

/// A folder item.
class Folder : public Item {
 public:
  /// Moves the folder: onto a new name, or inside an existing folder written
  /// with a trailing separator. Never merges into an existing folder.
  virtual void Move(const std::wstring& destination) = 0;
};

/// What making a folder path did: how many levels could not be made, the first of them as the
/// path wrote it, and why.
struct FoldersMade {
  std::size_t unmade = 0;
  std::wstring firstLevel;
  Outcome firstWhy;
};

/// The file-system object: one per command.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// What the path names: a file, a folder (a closing separator names no file), or nothing, which
  /// a pattern always names; never fails.
  virtual EntryKind KindOf(const std::wstring& path) = 0;
  /// True when a folder of that name exists; never fails.
  virtual bool FolderExists(const std::wstring& path) = 0;
  /// True when a folder of that name exists, false when nothing (or a file) has the name or a level of
  /// it is missing; fails when the name cannot be looked at (a link refused, no permission).
  virtual bool FindFolder(const std::wstring& path) = 0;
  /// Deletes the file or the files matching a wildcard in the last component;
  /// folders are never deleted. Fails with "file not found" when nothing matches,
  /// "path not found" when the folder is missing or no path is given, "invalid name"
  /// for a wildcard before the last component.
  virtual void DeleteFile(const std::wstring& path, bool force) = 0;
  /// Deletes the folder with its contents; links inside are removed, not followed.
  /// Fails with "path not found" for whatever names no folder.
  virtual void DeleteFolder(const std::wstring& path, bool force) = 0;
  /// Moves or renames a file or folder. Fails with "file already exists" when the destination
  /// exists (a folder written without "\\" too), "path not found" when its folder is missing.
  virtual void MoveFile(const std::wstring& source, const std::wstring& destination) = 0;
  /// Moves a file over an existing destination file in one step; the destination
  /// stays intact when the move fails.
  virtual void ReplaceFile(const std::wstring& source, const std::wstring& destination) = 0;
  /// A file item; fails when no such file.
  virtual std::unique_ptr<Item> GetFile(const std::wstring& path) = 0;
  /// A folder item; fails when no such folder.
  virtual std::unique_ptr<Folder> GetFolder(const std::wstring& path) = 0;
  /// The fixed file version `a.b.c.d`; empty when the file has none.
  virtual std::wstring GetFileVersion(const std::wstring& path) = 0;
  /// Opens a text file in the 8-bit code page, creating it when `create` is set.
  virtual std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) = 0;
  /// Makes every missing level of a folder path, each level ending at a "\\", up to the first
  /// empty component; a level that cannot be made does not stop the levels below from being tried.
  virtual FoldersMade MakeFolders(const std::wstring& path) = 0;
  /// The attribute value of a path; nothing when it cannot be read (a wildcard names no file).
  virtual std::optional<std::int32_t> GetAttributes(const std::wstring& path) = 0;
  /// Writes an attribute value; never throws: a failed write says why.
  virtual Outcome SetAttributes(const std::wstring& path, std::int32_t value) = 0;
  /// Creates one folder level (a closing separator allowed) with default security; never throws: a failure says why.
  virtual Outcome CreateFolder(const std::wstring& path) = 0;
  /// True when a plain file (not a folder) matches the path, wildcards allowed in the last component.
  virtual bool PlainFileExists(const std::wstring& path) = 0;
};

/// The properties a shell link is saved with, as the shortcut command sets them.
struct LinkProperties {
  std::int16_t windowStyle = 0;
  std::wstring hotkey;
  std::wstring targetPath;
  std::wstring iconLocation;
  std::wstring description;
  std::wstring workingDirectory;
  std::wstring arguments;  ///< the target's command-line arguments; empty: none
  bool runAsAdministrator = false;
  std::wstring appUserModelId;  ///< the application user model ID; empty: none
  bool operator==(const LinkProperties&) const = default;
};

/// The properties an internet shortcut is saved with.
struct UrlProperties {
  std::wstring url;
  std::wstring iconLocation;  ///< "file,index" as for a shell link; empty: none
  bool operator==(const UrlProperties&) const = default;
};

/// The value types korvo writes, numbered as Windows numbers them.
enum class RegistryType : std::uint32_t { kString = 1, kExpandString = 2, kBinary = 3, kDword = 4, kQword = 11 };

/// A registry value as handed to a write: text for the string types, a 32-bit
/// integer for DWORD and BINARY, a 64-bit one for QWORD.
using RegValue = std::variant<std::wstring, std::int32_t, std::int64_t>;

/// The shell object: special folders, shortcut files and associations.
class Shell {
 public:
  virtual ~Shell() = default;
  /// Path of a special folder by its shell name (such as "Desktop"), no trailing separator.
  virtual std::wstring SpecialFolder(const std::wstring& name) = 0;
  /// Writes a ".lnk" shell link at `name` (a file name, possibly after folder levels) inside `folder`,
  /// which is taken as named; a level within `name` that is a link rather than a folder fails the save.
  virtual void SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) = 0;
  /// Writes a ".url" internet shortcut at `name` inside `folder`, under the same rule as SaveLink.
  virtual void SaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties) = 0;
  /// The absolute path of the program that opens the file; nothing when there is none or the lookup failed.
  virtual std::optional<std::wstring> AssociatedProgram(const std::wstring& path) = 0;
};

/// The registry object: one per command.
class Registry {
 public:
  virtual ~Registry() = default;
  /// A value (or, for a name ending in a separator, a key's default) as text.
  virtual std::wstring Read(const std::wstring& name) = 0;
  /// Creates the key and its parents when missing, then sets the value.
  virtual void Write(const std::wstring& name, const RegValue& value, RegistryType type) = 0;
  /// Deletes a value, or a key when the name ends in a separator.
  virtual void Delete(const std::wstring& name) = 0;
};

/// Process-wide calls that need no object.
class System {
 public:
  virtual ~System() = default;
  /// The command-line text after the program's name.
  virtual std::wstring CommandLineText() = 0;
  /// Shows the help box (or prints it where there is no window system) and returns when closed.
  virtual void ShowMessage(const std::wstring& text, const std::wstring& title) = 0;
  /// Reports why a command was abandoned where a debugger can see it (nowhere else).
  virtual void TraceFailure(const std::wstring& line) = 0;
};

/// The platform handed down to everything: factories for per-command objects.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::unique_ptr<FileSystem> CreateFileSystem() = 0;
  virtual std::unique_ptr<Shell> CreateShell() = 0;
  virtual std::unique_ptr<Registry> CreateRegistry() = 0;
  virtual System& GetSystem() = 0;
  /// The run's trace, as KORVO_TRACE asked for it at start-up; it writes nothing when none was.
  virtual Trace& GetTrace() = 0;
};

}  // namespace korvo
