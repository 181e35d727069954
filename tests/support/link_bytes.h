// Reading a written shortcut back: its bytes, and the little-endian fields at their places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvo::testing {

/// The 32-bit little-endian number at `at`.
inline std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

/// The 16-bit little-endian number at `at`.
inline std::uint16_t U16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(U32(bytes.substr(at, 2) + std::string(2, '\0'), 0));
}

/// The whole file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace korvo::testing
