#include "frontend/help.h"

#include <array>

namespace korvo {

std::wstring HelpText() {
  static constexpr std::array<const wchar_t*, 20> kLines = {
      L"[Вызов справки по командной строке]",
      L"/?",
      L"[Удаление файла]",
      L"/del filename",
      L"[Удаление папки]",
      L"/rmdir dirname",
      L"[Создание папки]",
      L"/mkdir dirname",
      L"[Перемещение/переименование файлов и папок]",
      L"/move source } destination",
      L"[Установка атрибутов файла или папки]",
      L"/attr [parameters] name",
      L"[Создание ярлыка]",
      L"/lnk destination=path; name=filename; path=source file;",
      L" hotkey=hotkey; icon=source icon; workdir=working directory;",
      L" folder=shortcut folder; winstyle=window style; description=description",
      L"[Создание интернет-ссылки]",
      L"/url destination=path; name=filename; path=URL; folder=shortcut folder",
      L"[Создание/удаление ключей реестра]",
      L"/reg [operation] key; value; type",
  };
  std::wstring text;
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    if (i != 0) text += L"\r\n";
    text += kLines[i];
  }
  return text;
}

std::wstring HelpTitle() { return L"KORVO - параметры командной строки"; }

}  // namespace korvo
