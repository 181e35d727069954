// Registry names as the /reg command writes them ("HKCU\Software\Demo\Count"):
// split into root, view, key path and value name without touching any registry.
#pragma once

#include <string>
#include <string_view>

namespace korvo {

/// The predefined keys a name may start with.
enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

/// Which registry view a name asks for; both are the same store outside Windows.
enum class RegistryView { kDefault, k32, k64 };

/// A parsed registry name.
struct RegistryName {
  RegistryRoot root = RegistryRoot::kCurrentUser;
  RegistryView view = RegistryView::kDefault;
  /// Key path below the root with single "\" separators; empty for the root itself.
  std::wstring keyPath;
  /// Value name; empty for the key's default value.
  std::wstring valueName;
  /// True when the name ended in "\": it names the key (its default value).
  bool namesKey = false;
};

/// Splits a name; throws Error(operation, name, ...) for an unknown root, a name
/// without "\", or an empty key component (such as "HKCU\a\\b").
RegistryName ParseRegistryName(const std::wstring& name, const std::wstring& operation);

/// The root's full name, such as "HKEY_CURRENT_USER".
std::wstring RegistryRootName(RegistryRoot root);

/// The locale-independent upper-case form under which key and value names compare equal.
std::wstring FoldRegistryName(std::wstring_view name);

}  // namespace korvo
