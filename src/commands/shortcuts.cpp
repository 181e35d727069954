// /lnk and /url.
#include "commands/arguments.h"
#include "commands/handlers.h"
#include "commands/shortcut_keys.h"
#include "platform/platform.h"

namespace korvo {
namespace {

// An existing folder as typed, else a special-folder word, else nothing; then the
// subfolder, created one level deep when no plain file has its name.
std::wstring ResolveBaseFolder(CommandContext& command, Shell& shell, const std::wstring& destination,
                               const std::wstring& subfolder) {
  std::wstring base;
  if (command.fileSystem.FolderExists(destination)) {
    base = destination;
  } else if (const auto shellName = SpecialFolderName(destination)) {
    base = shell.SpecialFolders(*shellName);
  }
  if (!subfolder.empty()) {
    base += L"\\" + subfolder;
    // The one step whose failures never end the command: a folder that cannot be
    // made shows up as a failing save instead. A lookup that fails counts as no file.
    System& system = command.platform.GetSystem();
    bool plainFile = false;
    try {
      plainFile = system.PlainFileExists(base);
    } catch (const Error&) {
    }
    if (!plainFile) {
      try {
        system.CreateDirectory(base);
      } catch (const Error&) {
      }
    }
  }
  return base;
}

void LnkCreate(CommandContext& command, const std::wstring& destination, const std::wstring& name,
               const std::wstring& target, const std::wstring& subfolder, const std::wstring& hotkey,
               const std::wstring& icon, const std::wstring& workdir, std::int16_t winstyle,
               const std::wstring& description) {
  const std::unique_ptr<Shell> shell = command.platform.CreateShell();
  const std::wstring base = ResolveBaseFolder(command, *shell, destination, subfolder);
  LinkProperties properties;
  properties.windowStyle = winstyle;
  properties.hotkey = hotkey;
  properties.targetPath = target;
  properties.iconLocation = icon;
  properties.description = description;
  properties.workingDirectory = workdir;
  shell->SaveLink(base + L"\\" + name + L".lnk", properties);
}

}  // namespace

void RunLink(CommandContext& command) {
  command.strCmd = ArgumentText(command.strCmd, command.strOperation);
  ShortcutKeys keys = ReadShortcutKeys(command.strCmd, ShortcutKind::kLink);
  const std::int16_t winstyle = WindowStyle(keys.winstyle);
  keys.destination = StripLeadingBackslash(keys.destination);
  LnkCreate(command, keys.destination, keys.name, keys.target, keys.subfolder, keys.hotkey, keys.icon, keys.workdir,
            winstyle, keys.description);
}

void RunUrl(CommandContext& command) {
  command.strCmd = ArgumentText(command.strCmd, command.strOperation);
  ShortcutKeys keys = ReadShortcutKeys(command.strCmd, ShortcutKind::kUrl);
  keys.destination = StripLeadingBackslash(keys.destination);
  const std::unique_ptr<Shell> shell = command.platform.CreateShell();
  const std::wstring base = ResolveBaseFolder(command, *shell, keys.destination, keys.subfolder);
  shell->SaveUrl(base + L"\\" + keys.name + L".url", keys.target);
}

}  // namespace korvo
