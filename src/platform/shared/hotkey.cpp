/*
 * Turns hotkey text into the word a shell link stores. ParseHotkey splits the text on "+", hands
 * each trimmed token but the last to Modifier and ORs the bits it returns, then hands the last
 * token to KeyCode for the key byte. The whole text fails when any token is not recognised.
 */
#include "platform/shared/hotkey.h"

#include <array>
#include <string>

#include "text/text.h"

namespace korvo {
namespace {

constexpr std::uint16_t kShift = 0x01;
constexpr std::uint16_t kControl = 0x02;
constexpr std::uint16_t kAlt = 0x04;
constexpr std::uint16_t kExtended = 0x08;

struct KeyName {
  const wchar_t* name;
  std::uint8_t key;
};

// Virtual-key names without their VK_ prefix, as the shell's hotkey text takes them.
constexpr std::array<KeyName, 35> kKeyNames = {{
    {L"Back", 0x08},      {L"Tab", 0x09},      {L"Clear", 0x0C},   {L"Return", 0x0D},   {L"Pause", 0x13},
    {L"Capital", 0x14},   {L"Escape", 0x1B},   {L"Space", 0x20},   {L"Prior", 0x21},    {L"Next", 0x22},
    {L"End", 0x23},       {L"Home", 0x24},     {L"Left", 0x25},    {L"Up", 0x26},       {L"Right", 0x27},
    {L"Down", 0x28},      {L"Select", 0x29},   {L"Print", 0x2A},   {L"Execute", 0x2B},  {L"Snapshot", 0x2C},
    {L"Insert", 0x2D},    {L"Delete", 0x2E},   {L"Help", 0x2F},    {L"Multiply", 0x6A}, {L"Add", 0x6B},
    {L"Separator", 0x6C}, {L"Subtract", 0x6D}, {L"Decimal", 0x6E}, {L"Divide", 0x6F},   {L"Numlock", 0x90},
    {L"Scroll", 0x91},    {L"PgUp", 0x21},     {L"PgDn", 0x22},    {L"Esc", 0x1B},      {L"Enter", 0x0D},
}};

// A decimal number of one or two digits in [low, high]; -1 otherwise.
int SmallNumber(std::wstring_view digits, int low, int high) {
  if (digits.empty() || digits.size() > 2) return -1;
  int value = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return -1;
    value = value * 10 + (c - L'0');
  }
  return (value < low || value > high) ? -1 : value;
}

std::optional<std::uint8_t> KeyCode(const std::wstring& token) {
  if (token.empty()) return std::nullopt;
  if (token.size() == 1) {
    const wchar_t c = text::UpperChar(token[0]);
    // A letter or digit is its own key code once uppercased, so "e" gives 0x45.
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return static_cast<std::uint8_t>(c);
    return std::nullopt;
  }
  const std::wstring upper = text::Upper(token);
  if (upper[0] == L'F') {
    // Function keys run on from 0x70, so "F3" gives 0x70 + 3 - 1 = 0x72. "F0", "F25" and "F123"
    // fall through to the name table.
    const int number = SmallNumber(std::wstring_view(upper).substr(1), 1, 24);
    if (number > 0) return static_cast<std::uint8_t>(0x70 + number - 1);
  }
  if (upper.rfind(L"NUMPAD", 0) == 0) {
    const int number = SmallNumber(std::wstring_view(upper).substr(6), 0, 9);
    // The size test allows one digit only, so "NUMPAD05" is refused even though SmallNumber reads
    // it as 5.
    if (number >= 0 && upper.size() == 7) return static_cast<std::uint8_t>(0x60 + number);
  }
  for (const auto& key : kKeyNames) {
    // The trimmed token is compared as given, not its uppercased copy. Aliases such as PgUp and
    // Prior give the same code.
    if (text::Equal(token, key.name)) return key.key;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> Modifier(const std::wstring& token) {
  if (text::Equal(token, L"CTRL") || text::Equal(token, L"CONTROL")) return kControl;
  if (text::Equal(token, L"ALT")) return kAlt;
  if (text::Equal(token, L"SHIFT")) return kShift;
  if (text::Equal(token, L"EXT")) return kExtended;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> ParseHotkey(std::wstring_view hotkeyText) {
  // Empty or blank text means no hotkey, which is 0 and not a failure.
  if (text::Trim(hotkeyText).empty()) return 0;
  const auto tokens = text::Split(hotkeyText, L"+");
  std::uint16_t modifiers = 0;
  // Every token before the last must be a modifier; the test i + 1 < size keeps the last one for
  // KeyCode.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const auto modifier = Modifier(text::Trim(tokens[i]));
    if (!modifier) return std::nullopt;
    modifiers |= *modifier;
  }
  const auto key = KeyCode(text::Trim(tokens.back()));
  if (!key) return std::nullopt;
  // Modifiers take the high byte and the key the low one, so "Ctrl+Alt+E" gives (0x02 | 0x04) << 8
  // | 0x45 = 0x0645. A repeated modifier sets its bit only once.
  return static_cast<std::uint16_t>(modifiers << 8 | *key);
}

}  // namespace korvo
