// What a command is to the command table: a word, a parser that reads the command's text into
// the command's own argument struct, and a handler that runs on that struct.
#pragma once

#include <string>
#include <string_view>

namespace korvo {

class FileSystem;
class Platform;

/// A command as the splitter hands it on; parsers read it and nothing changes it.
struct CommandText {
  const std::wstring& strCmd;        ///< the command as cut from the line
  const std::wstring& strOperation;  ///< its command word in upper case, such as "/DEL"
  const std::wstring& strArg;        ///< its bracket argument in upper case
};

/// What a handler runs with besides its arguments.
struct CommandContext {
  Platform& platform;
  FileSystem& fileSystem;         ///< the command's own file-system object
  std::wstring* spent = nullptr;  ///< the command's text when its caller needs it no more: freed once read
};

/// One row of the command table.
struct Command {
  std::wstring_view word;  ///< such as "/del"; the splitter finds it ignoring case
  void (*run)(CommandContext& context, const CommandText& text);
};

/// The row of a command whose text `Parse` reads and whose handler is `Handle`; the compiler
/// checks that the handler takes what the parser gives.
template <auto Parse, auto Handle>
constexpr Command CommandRow(std::wstring_view word) {
  return {word, [](CommandContext& context, const CommandText& text) {
            const auto arguments = Parse(text);
            // A line may be megabytes long: the arguments are then its only copy while the command runs.
            if (context.spent != nullptr) std::wstring().swap(*context.spent);
            Handle(context, arguments);
          }};
}

}  // namespace korvo
