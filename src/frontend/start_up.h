// Where the program begins: help, nothing, or the commands.
#pragma once

namespace korvo {

class Platform;

/// Reads the command-line text once: an empty text ends at once, any "/?" shows
/// the help box and runs nothing, anything else runs the commands.
void StartUp(Platform& platform);

}  // namespace korvo
