// The fixed file version of a Windows program or library, read from its PE
// version resource without any OS service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace korvo {

/// `a.b.c.d` from the two 32-bit words of a fixed file version (most significant first).
std::wstring VersionText(std::uint32_t most, std::uint32_t least);

/// Copies `count` bytes from `offset` of the image into `out`; false when they are not all there.
using PeByteReader = std::function<bool(std::uint64_t offset, std::size_t count, std::uint8_t* out)>;

/// The fixed file version `a.b.c.d` of a PE image; empty when the image is not a PE
/// file, has no version resource, or any structure on the way lies outside it.
std::wstring ReadPeFileVersion(const PeByteReader& read);

/// The same for an image held in memory.
std::wstring ReadPeFileVersion(std::span<const std::uint8_t> image);

}  // namespace korvo
