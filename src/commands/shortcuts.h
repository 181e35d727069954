// /lnk and /url.
#pragma once

#include <string>

#include "commands/command.h"
#include "platform/platform.h"

namespace korvo {

/// Where a shortcut goes, as its command names it.
struct ShortcutLocation {
  std::wstring destination;  ///< a folder as typed, or a special-folder word; one leading "\" removed
  std::wstring subfolder;    ///< a folder to create one level below it; empty: none
  std::wstring name;         ///< the file name without its extension
};

/// A shell link's fields: where it goes and what it holds.
struct LinkArguments {
  ShortcutLocation location;
  LinkProperties properties;
};

/// An internet shortcut's fields: where it goes and what it holds.
struct UrlArguments {
  ShortcutLocation location;
  UrlProperties properties;
};

/// Reads /lnk's key list.
LinkArguments ParseLink(const CommandText& command);
/// Writes the shell link; an application ID the shell refuses ends the command before anything is done.
void RunLink(CommandContext& context, const LinkArguments& arguments);
/// Reads /url's key list.
UrlArguments ParseUrl(const CommandText& command);
/// Writes the internet shortcut.
void RunUrl(CommandContext& context, const UrlArguments& arguments);

}  // namespace korvo
