// Reads a shell link back with lnkinfo (liblnk-utils), an independent parser.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace korvo::testing {

/// Empty when lnkinfo can run; otherwise why not (the test skips with it).
inline std::string LnkinfoUnavailable() {
  return std::filesystem::exists("/usr/bin/lnkinfo") ? std::string() : "lnkinfo (liblnk-utils) is not installed";
}

/// The "Name : value" lines of lnkinfo's "Link information" part, such as "Local path",
/// "Working directory", "Description", "Icon location" and "Icon index"; empty when it fails.
inline std::map<std::string, std::string> Lnkinfo(const std::filesystem::path& file) {
  std::map<std::string, std::string> fields;
  const std::string command = "/usr/bin/lnkinfo '" + file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  std::string output;
  char buffer[4096];
  while (const auto count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
  if (::pclose(pipe) != 0) return {};
  const auto start = output.find("Link information:");
  const auto end = output.find("\n\n", start == std::string::npos ? 0 : start);
  if (start == std::string::npos) return fields;
  std::size_t at = start;
  while (at < end) {
    const auto lineEnd = output.find('\n', at);
    const std::string line = output.substr(at, lineEnd - at);
    at = lineEnd == std::string::npos ? end : lineEnd + 1;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto nameStart = line.find_first_not_of('\t');
    const auto nameEnd = line.find_last_not_of("\t ", colon - 1);
    if (nameStart >= colon) continue;
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    fields[line.substr(nameStart, nameEnd + 1 - nameStart)] = value;
  }
  return fields;
}

}  // namespace korvo::testing
