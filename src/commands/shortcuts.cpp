// /lnk and /url.
#include "commands/arguments.h"
#include "commands/handlers.h"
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

void LnkCreate(CommandContext& command, const std::wstring& destination, const std::wstring& name,
               const std::wstring& target, const std::wstring& subfolder, const std::wstring& hotkey,
               const std::wstring& icon, const std::wstring& workdir, std::int16_t winstyle,
               const std::wstring& description, const std::wstring& arguments, bool runAs, const std::wstring& appid) {
  const std::unique_ptr<Shell> shell = command.platform.CreateShell();
  const ShortcutPlace place = ResolveBaseFolder(command, *shell, destination, subfolder, name + L".lnk");
  LinkProperties properties;
  properties.windowStyle = winstyle;
  properties.hotkey = hotkey;
  properties.targetPath = target;
  properties.iconLocation = icon;
  properties.description = description;
  properties.workingDirectory = workdir;
  properties.arguments = arguments;
  properties.runAsAdministrator = runAs;
  properties.appUserModelId = appid;
  shell->SaveLink(place.folder, place.below, properties);
}

}  // namespace

void RunLink(CommandContext& command) {
  command.strCmd = ArgumentText(command.strCmd, command.strOperation);
  ShortcutKeys keys = ReadShortcutKeys(command.strCmd, ShortcutKind::kLink);
  const std::int16_t winstyle = WindowStyle(keys.winstyle);
  keys.destination = StripLeadingBackslash(keys.destination);
  // Refused before anything is looked up or made: no folder is created for a link that cannot be written.
  if (!IsValidAppUserModelId(keys.appid)) {
    throw Error(L"LnkCreate", keys.name, Reason::kInvalidAppUserModelId, keys.appid);
  }
  LnkCreate(command, keys.destination, keys.name, keys.target, keys.subfolder, keys.hotkey, keys.icon, keys.workdir,
            winstyle, keys.description, keys.arguments, RunAsAdministrator(keys.runas), keys.appid);
}

void RunUrl(CommandContext& command) {
  command.strCmd = ArgumentText(command.strCmd, command.strOperation);
  ShortcutKeys keys = ReadShortcutKeys(command.strCmd, ShortcutKind::kUrl);
  keys.destination = StripLeadingBackslash(keys.destination);
  const std::unique_ptr<Shell> shell = command.platform.CreateShell();
  const ShortcutPlace place = ResolveBaseFolder(command, *shell, keys.destination, keys.subfolder, keys.name + L".url");
  UrlProperties properties;
  properties.url = keys.target;
  properties.iconLocation = keys.icon;
  shell->SaveUrl(place.folder, place.below, properties);
}

}  // namespace korvo
