#include "platform/formats/pe_version.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/shared/little_endian.h"

namespace korvo {
namespace {

constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionResourceName = 1;   // VS_VERSION_INFO
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kFixedInfoOffset = 0x28;  // after the key, padded to 4 bytes
constexpr std::size_t kFixedInfoSize = 0x34;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(GetLittleEndian<2>(p)); }
std::uint32_t U32(const std::uint8_t* p) { return static_cast<std::uint32_t>(GetLittleEndian<4>(p)); }

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawPointer = 0;
};

class PeImage {
 public:
  explicit PeImage(const PeByteReader& read) : read_(read) {}

  // The resource directory's RVA; nothing when the headers are not those of a PE image.
  std::optional<std::uint32_t> LoadHeaders() {
    std::array<std::uint8_t, 64> dos{};
    if (!read_(0, dos.size(), dos.data()) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    const std::uint64_t peOffset = U32(&dos[0x3C]);
    std::array<std::uint8_t, 24> coff{};
    if (!read_(peOffset, coff.size(), coff.data())) return std::nullopt;
    if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) return std::nullopt;
    const std::uint16_t sectionCount = U16(&coff[6]);
    const std::uint16_t optionalSize = U16(&coff[20]);
    const std::uint64_t optional = peOffset + coff.size();

    std::array<std::uint8_t, 2> magic{};
    if (!read_(optional, magic.size(), magic.data())) return std::nullopt;
    std::size_t countAt = 0;
    std::size_t directoryAt = 0;
    switch (U16(magic.data())) {
      case 0x10B:  // PE32
        countAt = 0x5C;
        directoryAt = 0x60;
        break;
      case 0x20B:  // PE32+
        countAt = 0x6C;
        directoryAt = 0x70;
        break;
      default: return std::nullopt;
    }
    const std::size_t resourceEntryAt = directoryAt + 2 * 8;
    if (optionalSize < resourceEntryAt + 8) return std::nullopt;
    std::array<std::uint8_t, 4> count{};
    std::array<std::uint8_t, 8> resource{};
    if (!read_(optional + countAt, count.size(), count.data()) || U32(count.data()) < 3) return std::nullopt;
    if (!read_(optional + resourceEntryAt, resource.size(), resource.data())) return std::nullopt;

    std::vector<std::uint8_t> table(std::size_t{sectionCount} * kSectionHeaderSize);
    if (!table.empty() && !read_(optional + optionalSize, table.size(), table.data())) return std::nullopt;
    for (std::size_t i = 0; i < sectionCount; ++i) {
      const std::uint8_t* header = &table[i * kSectionHeaderSize];
      sections_.push_back({U32(header + 12), U32(header + 8), U32(header + 16), U32(header + 20)});
    }
    const std::uint32_t resourceRva = U32(resource.data());
    if (resourceRva == 0) return std::nullopt;
    return resourceRva;
  }

  // Reads bytes by their address in the loaded image; they must lie in one
  // section's file data.
  bool ReadRva(std::uint64_t rva, std::size_t count, std::uint8_t* out) const {
    for (const auto& section : sections_) {
      const std::uint64_t start = section.virtualAddress;
      const std::uint64_t span = std::max(section.virtualSize, section.rawSize);
      if (rva < start || rva >= start + span) continue;
      const std::uint64_t inside = rva - start;
      if (inside + count > section.rawSize) return false;
      return read_(std::uint64_t{section.rawPointer} + inside, count, out);
    }
    return false;
  }

 private:
  const PeByteReader& read_;
  std::vector<Section> sections_;
};

// One level of the resource tree: the entry with `id`, or (when `id` is absent
// and `anyEntry` is set) the first entry. Gives the entry's OffsetToData word.
std::optional<std::uint32_t> FindEntry(const PeImage& image, std::uint64_t directory, std::optional<std::uint32_t> id,
                                       bool anyEntry) {
  std::array<std::uint8_t, 16> header{};
  if (!image.ReadRva(directory, header.size(), header.data())) return std::nullopt;
  const std::size_t named = U16(&header[12]);
  const std::size_t total = named + U16(&header[14]);
  if (total == 0) return std::nullopt;
  std::vector<std::uint8_t> entries(total * 8);
  if (!image.ReadRva(directory + header.size(), entries.size(), entries.data())) return std::nullopt;
  if (id) {
    // Named entries come first and never match a numeric id.
    for (std::size_t i = named; i < total; ++i) {
      if (U32(&entries[i * 8]) == *id) return U32(&entries[i * 8 + 4]);
    }
  }
  if (anyEntry) return U32(&entries[4]);
  return std::nullopt;
}

}  // namespace

std::wstring VersionText(std::uint32_t most, std::uint32_t least) {
  return std::to_wstring(most >> 16) + L'.' + std::to_wstring(most & 0xFFFF) + L'.' + std::to_wstring(least >> 16) +
         L'.' + std::to_wstring(least & 0xFFFF);
}

std::wstring ReadPeFileVersion(const PeByteReader& read) {
  PeImage image(read);
  const auto root = image.LoadHeaders();
  if (!root) return {};

  // Exactly three levels (type, name, language): a sub-directory that points back
  // up the tree cannot make the walk go round, it only fails the level checks.
  const auto type = FindEntry(image, *root, kVersionResourceType, false);
  if (!type || !(*type & kHighBit)) return {};
  const auto name = FindEntry(image, std::uint64_t{*root} + (*type & ~kHighBit), kVersionResourceName, true);
  if (!name || !(*name & kHighBit)) return {};
  const auto language = FindEntry(image, std::uint64_t{*root} + (*name & ~kHighBit), std::nullopt, true);
  if (!language || (*language & kHighBit)) return {};

  std::array<std::uint8_t, 16> dataEntry{};
  if (!image.ReadRva(std::uint64_t{*root} + *language, dataEntry.size(), dataEntry.data())) return {};
  const std::uint32_t dataRva = U32(&dataEntry[0]);  // an RVA, not relative to the resource root
  const std::uint32_t dataSize = U32(&dataEntry[4]);
  if (dataSize < kFixedInfoOffset + kFixedInfoSize) return {};

  std::array<std::uint8_t, kFixedInfoOffset + kFixedInfoSize> block{};
  if (!image.ReadRva(dataRva, block.size(), block.data())) return {};
  if (U16(&block[0]) < block.size() || U16(&block[2]) < kFixedInfoSize) return {};
  static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
  for (std::size_t i = 0; i < std::size(kKey); ++i) {
    if (U16(&block[6 + 2 * i]) != kKey[i]) return {};
  }
  const std::uint8_t* fixed = &block[kFixedInfoOffset];
  if (U32(fixed) != kFixedInfoSignature) return {};
  return VersionText(U32(fixed + 8), U32(fixed + 12));
}

std::wstring ReadPeFileVersion(std::span<const std::uint8_t> image) {
  return ReadPeFileVersion([image](std::uint64_t offset, std::size_t count, std::uint8_t* out) {
    if (offset > image.size() || count > image.size() - offset) return false;
    std::copy_n(image.data() + offset, count, out);
    return true;
  });
}

}  // namespace korvo
