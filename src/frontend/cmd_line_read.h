// The command splitter: the one place where a failing command is contained.
#pragma once

#include <string>

namespace korvo {

class Platform;

/// The operation name and bracket argument recognised in one command text.
struct CommandWords {
  std::wstring operation;  ///< upper-case command word, such as "/DEL"; may be empty
  std::wstring argument;   ///< upper-case text between the first "[" and the first "]"
};

/// Recognises the command word (later table rows overwrite earlier ones) and the bracket argument.
CommandWords RecogniseCommand(const std::wstring& strCmd);

/// Splits the command-line text at "###" and runs each command in order; stops at
/// an empty piece or one without "/"; a failing command is abandoned and the next runs.
/// Takes the text over: the last command is cut from it in place.
void CmdLineRead(Platform& platform, std::wstring commandLine);

}  // namespace korvo
