// /lnk and /url.
#include "commands/shortcuts.h"

#include <memory>

#include "commands/arguments.h"
#include "commands/shortcut_keys.h"
#include "platform/platform.h"
#include "platform/shared/app_id.h"

namespace korvo {
namespace {

// Where a shortcut goes: the folder the command names, and the file name below it.
struct ShortcutPlace {
  std::wstring folder;
  std::wstring below;
};

// An existing folder as typed, else a special-folder word, else nothing; then the
// subfolder, created one level deep when no plain file has its name. A folder that
// is there but cannot be looked at fails the command: it is not a missing one.
ShortcutPlace ResolveBaseFolder(CommandContext& command, Shell& shell, const std::wstring& destination,
                                const std::wstring& subfolder, const std::wstring& fileName) {
  std::wstring base;
  if (command.fileSystem.FindFolder(destination)) {
    base = destination;
  } else if (const auto shellName = SpecialFolderName(destination)) {
    base = shell.SpecialFolder(*shellName);
  }
  if (subfolder.empty()) return {base, fileName};
  const std::wstring made = base + L"\\" + subfolder;
  // The one step whose failures never end the command: a folder that cannot be
  // made shows up as a failing save instead. A lookup that fails counts as no file.
  // The trace notes what failed here, since nothing else ever shows it.
  FileSystem& fileSystem = command.fileSystem;
  Trace& trace = command.platform.GetTrace();
  bool plainFile = false;
  try {
    plainFile = fileSystem.PlainFileExists(made);
  } catch (const Error& failure) {
    trace.Note(failure.Operation(), failure.Subject(), failure.ReasonLine());
  }
  if (!plainFile) {
    try {
      if (const Outcome created = fileSystem.CreateFolder(made); !created) {
        trace.Note(L"CreateDirectory", made, created.ReasonLine());
      }
    } catch (const Error& failure) {
      trace.Note(failure.Operation(), failure.Subject(), failure.ReasonLine());
    }
  }
  // The subfolder is saved through as a level below the named folder, so a link planted at its
  // name fails the save instead of sending the shortcut elsewhere.
  return {base, subfolder + L"\\" + fileName};
}

// Finds the shortcut's place, writes it there through `save` (the shell's SaveLink or SaveUrl)
// and tells the trace where it went.
template <typename Properties>
void SaveShortcut(CommandContext& command, const ShortcutLocation& at, const wchar_t* extension,
                  void (Shell::*save)(const std::wstring&, const std::wstring&, const Properties&),
                  const Properties& properties) {
  const std::unique_ptr<Shell> shell = command.platform.CreateShell();
  const ShortcutPlace place = ResolveBaseFolder(command, *shell, at.destination, at.subfolder, at.name + extension);
  ((*shell).*save)(place.folder, place.below, properties);
  command.platform.GetTrace().Wrote(place.folder + L"\\" + place.below);
}

// The keys every shortcut has.
ShortcutLocation LocationOf(const ShortcutKeys& keys) {
  return {StripLeadingBackslash(keys.destination), keys.subfolder, keys.name};
}

}  // namespace

LinkArguments ParseLink(const CommandText& command) {
  const ShortcutKeys keys = ReadShortcutKeys(ArgumentText(command.strCmd, command.strOperation), ShortcutKind::kLink);
  LinkArguments link;
  link.location = LocationOf(keys);
  link.properties.windowStyle = WindowStyle(keys.winstyle);
  link.properties.hotkey = keys.hotkey;
  link.properties.targetPath = keys.target;
  link.properties.iconLocation = keys.icon;
  link.properties.description = keys.description;
  link.properties.workingDirectory = keys.workdir;
  link.properties.arguments = keys.arguments;
  link.properties.runAsAdministrator = RunAsAdministrator(keys.runas);
  link.properties.appUserModelId = keys.appid;
  return link;
}

void RunLink(CommandContext& context, const LinkArguments& arguments) {
  // Refused before anything is looked up or made: no folder is created for a link that cannot be written.
  if (!IsValidAppUserModelId(arguments.properties.appUserModelId)) {
    throw Error(L"LnkCreate", arguments.location.name, Reason::kInvalidAppUserModelId,
                arguments.properties.appUserModelId);
  }
  SaveShortcut(context, arguments.location, L".lnk", &Shell::SaveLink, arguments.properties);
}

UrlArguments ParseUrl(const CommandText& command) {
  const ShortcutKeys keys = ReadShortcutKeys(ArgumentText(command.strCmd, command.strOperation), ShortcutKind::kUrl);
  UrlArguments url;
  url.location = LocationOf(keys);
  url.properties.url = keys.target;
  url.properties.iconLocation = keys.icon;
  return url;
}

void RunUrl(CommandContext& context, const UrlArguments& arguments) {
  SaveShortcut(context, arguments.location, L".url", &Shell::SaveUrl, arguments.properties);
}

}  // namespace korvo
