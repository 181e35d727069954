// Peak memory of one whole run for a command line longer than the kernel lets
// a program be started with: the line is read from a file, cut at blanks into
// arguments as a caller's argv would hold them, and run exactly as main runs it.
// Usage: korvo_line_memory FILE (run it under /usr/bin/time -v).
#include <clocale>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/start_up.h"
#include "platform/posix/platform_posix.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::setlocale(LC_ALL, "");
  // One buffer, NUL between the arguments, as the kernel lays argv out; read
  // at its final size, so that loading it adds no peak of its own.
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::size_t>(in.tellg());
  std::string buffer(size + 1, '\0');
  in.seekg(0);
  in.read(buffer.data(), static_cast<std::streamsize>(size));
  std::vector<char*> arguments{argv[0]};
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || (buffer[i] == ' ' && i - start >= 100000)) {
      buffer[i] = '\0';
      arguments.push_back(buffer.data() + start);
      start = i + 1;
    }
  }
  try {
    const auto platform = korvo::CreatePlatform(static_cast<int>(arguments.size()), arguments.data());
    korvo::StartUp(*platform);
  } catch (...) {
  }
  return 0;
}
