// POSIX: special folders and shortcut files.
#include "platform/posix/shortcuts_posix.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/formats/lnk_writer.h"
#include "platform/posix/special_folders_posix.h"
#include "platform/formats/url_writer.h"
#include "platform/posix/file_util_posix.h"
#include "platform/shared/unicode.h"
#include "platform/posix/text_file_posix.h"

namespace korvo {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFolder() {
  std::string home = Variable("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return home;
}

}  // namespace

std::wstring PosixSpecialFolder(const std::wstring& name) {
  XdgEnvironment environment;
  environment.home = HomeFolder();
  environment.configHome = Variable("XDG_CONFIG_HOME");
  environment.dataHome = Variable("XDG_DATA_HOME");
  if (environment.home.empty()) throw Error(L"SpecialFolders", name, Reason::kNoHomeFolder);
  std::ifstream file(XdgConfigHome(environment) + "/user-dirs.dirs", std::ios::binary);
  const std::string userDirs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto folder = XdgSpecialFolder(name, environment, userDirs);
  if (!folder) throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
  return FromUtf8(*folder);
}

void PosixSaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) {
  const std::wstring path = folder + L"\\" + name;
  const auto bytes = WriteLnk(LinkFieldsFor(path, properties));
  if (!bytes) throw Error(L"SaveLink", path, Reason::kTextTooLong);
  ReplaceFileBytesBelow(L"SaveLink", folder, name, *bytes);
}

void PosixSaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties) {
  ReplaceFileBytesBelow(L"SaveUrl", folder, name, UrlFileBytes(properties));
}

}  // namespace korvo
