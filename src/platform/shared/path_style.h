// How a layer writes paths: its roots, its separators and how it compares names. Computed,
// never asked of the OS, so either style's paths can be worked on on any host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvo {

/// Windows paths or POSIX paths, and the arithmetic on them.
class PathStyle {
 public:
  /// "C:\a", "\\server\share\a": "\" and "/" both separate; names differ by more than case.
  static constexpr PathStyle Windows() { return PathStyle(true); }
  /// "/a/b": "/" separates; names compare exactly.
  static constexpr PathStyle Posix() { return PathStyle(false); }

  /// True when names that differ only in case are one.
  bool FoldsCase() const { return windows_; }
  /// The separator this style writes.
  wchar_t Separator() const { return windows_ ? L'\\' : L'/'; }
  /// True when the character separates components.
  bool IsSeparator(wchar_t c) const { return c == L'/' || (windows_ && c == L'\\'); }
  /// Length of the root a path starts with ("/", "C:\", "C:", "\\server\share\", "\\?\C:\"); 0: none.
  std::size_t RootLength(std::wstring_view path) const;
  /// A name inside a folder; a folder closing with a separator (a root) takes none more.
  std::wstring Join(std::wstring_view folder, std::wstring_view name) const;
  /// The folder holding the last component: the root when it is the only one; a root itself.
  std::wstring_view Parent(std::wstring_view path) const;
  /// The last component; empty for a root.
  std::wstring_view LastName(std::wstring_view path) const;
  /// The components after the root, in order; empty ones (doubled separators) are left out.
  std::vector<std::wstring_view> Components(std::wstring_view path) const;
  /// True when a folder's full path joined with this name is the full path the style's own
  /// resolution gives that name: no separator of either form, no NUL, not "." or ".."; on Windows
  /// no closing "." or " " (dropped there) and no device name ("CON", "nul.txt", "COM1").
  bool PlainName(std::wstring_view name) const;
  /// True when two paths or names are one: ignoring case (Windows) or exactly (POSIX).
  bool Equal(std::wstring_view a, std::wstring_view b) const;
  /// Orders paths or names as Equal takes them.
  bool Less(std::wstring_view a, std::wstring_view b) const;
  /// True when `path` is `folder` or lies below it.
  bool Below(std::wstring_view path, std::wstring_view folder) const;

  bool operator==(const PathStyle&) const = default;

 private:
  constexpr explicit PathStyle(bool windows) : windows_(windows) {}
  bool windows_;
};

}  // namespace korvo
