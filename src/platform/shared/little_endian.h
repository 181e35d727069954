// Little-endian packing and reading, as every Windows byte format stores its numbers.
#pragma once

#include <cstdint>
#include <string>

namespace korvo {

/// Appends the low `Bytes` bytes of `value`, lowest first.
template <int Bytes>
void PutLittleEndian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < Bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// The `Bytes`-byte number stored lowest byte first at `p`.
template <int Bytes>
std::uint64_t GetLittleEndian(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = Bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace korvo
