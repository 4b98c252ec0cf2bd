/*
 * Finds and overwrites the Settings section inside the program's own ELF64 file. FindElfSection
 * checks the identification bytes, then reads the section header table's place, entry size, count
 * and name-table index from the file header. Through ElfReader it reads them in the file's byte
 * order, then walks the headers from index 1 comparing names from the section-name string table.
 * PatchSettingsSection uses that lookup and replaces the bytes only when the section's size equals
 * the block's. StoreIntoProgramFile reads the whole file, patches it and writes it back with
 * WriteFileAtomically, turning error codes into text with ErrorCodeReason. Offsets taken from the
 * file are checked with Fits before bytes at them are read.
 */
#include "config/settings_store.h"

#include "look/settings.h"
#include "platform/platform.h"

namespace {

// The ELF64 file header and each ELF64 section header are 64 bytes.
constexpr uint64_t ElfHeaderSize = 64;
constexpr uint64_t SectionHeaderSize = 64;
constexpr uint32_t SectionNoBits = 8;       // SHT_NOBITS: no bytes in the file
constexpr uint16_t ExtendedIndex = 0xFFFF;  // SHN_XINDEX

// Reads little- or big-endian numbers from an image, with bounds known good.
struct ElfReader {
  std::string_view Image;
  bool BigEndian;

  // Builds the value most significant byte first: at+0 onward for big-endian, at+bytes-1 downward
  // for little-endian. So little-endian bytes 34 12 read 0x1234. The caller must have checked that
  // the range is inside Image.
  uint64_t Number(uint64_t at, int bytes) const {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      int k = BigEndian ? i : bytes - 1 - i;
      value = value << 8 | static_cast<uint8_t>(Image[at + static_cast<uint64_t>(k)]);
    }
    return value;
  }
};

// Subtracts instead of adding, so a huge offset or length cannot overflow. For example, a size of
// 1<<62 in a small image is refused.
bool Fits(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}

struct SectionTable {
  uint64_t Offset;      // e_shoff
  uint64_t EntrySize;   // e_shentsize
  uint64_t Count;       // sections
  uint64_t NamesIndex;  // index of the section-name string table
};

// Reads e_shoff at 0x28, e_shentsize at 0x3A, e_shnum at 0x3C and e_shstrndx at 0x3E, the ELF64
// header fields.
bool ReadSectionTable(const ElfReader& elf, SectionTable& table, std::string& reason) {
  std::string_view image = elf.Image;
  table = {elf.Number(0x28, 8), elf.Number(0x3A, 2), elf.Number(0x3C, 2), elf.Number(0x3E, 2)};
  // The first header must fit, because section 0 may hold the real count and name index read just
  // below.
  if (table.Offset == 0 || table.EntrySize < SectionHeaderSize ||
      !Fits(table.Offset, SectionHeaderSize, image.size())) {
    reason = "no section table";
    return false;
  }
  // Many sections: the real count and name index sit in section 0.
  if (table.Count == 0) table.Count = elf.Number(table.Offset + 32, 8);
  if (table.NamesIndex == ExtendedIndex) table.NamesIndex = elf.Number(table.Offset + 40, 4);
  // The count is bounded by image size over entry size before it is multiplied, so the product
  // cannot overflow. For example, 0xFFF0 entries of 64 bytes in a small image is refused. The name
  // index must also be a real section.
  if (table.Count > image.size() / table.EntrySize ||
      !Fits(table.Offset, table.Count * table.EntrySize, image.size()) || table.NamesIndex >= table.Count) {
    reason = "damaged section table";
    return false;
  }
  return true;
}

// Start of the index-th section header. Callers keep index below Count, which was checked to lie
// inside the image.
uint64_t HeaderAt(const SectionTable& table, uint64_t index) {
  return table.Offset + index * table.EntrySize;
}

// The name of a section, or an empty view when it lies outside the names.
std::string_view SectionName(const ElfReader& elf, uint64_t namesOffset, uint64_t namesSize,
                             uint64_t nameIndex) {
  // sh_name is an offset into the name table. An offset past it, or a name with no NUL before the
  // table's end, gives an empty view.
  if (nameIndex >= namesSize) return {};
  std::string_view names = elf.Image.substr(namesOffset, namesSize);
  size_t end = names.find('\0', nameIndex);
  if (end == std::string_view::npos) return {};
  return names.substr(nameIndex, end - nameIndex);
}

// Checks the ELF magic, class 2 (64-bit) at byte 4, and data encoding 1 (little-endian) or 2
// (big-endian) at byte 5.
bool CheckElf64(std::string_view image, std::string& reason) {
  if (image.size() < ElfHeaderSize ||
      image.substr(0, 4) !=
          "\x7f"
          "ELF" ||
      image[4] != 2 || (image[5] != 1 && image[5] != 2)) {
    reason = "not an ELF64 program file";
    return false;
  }
  return true;
}

}  // namespace

bool FindElfSection(std::string_view image, std::string_view sectionName, uint64_t& offset, uint64_t& size,
                    std::string& reason) {
  if (!CheckElf64(image, reason)) return false;
  ElfReader elf{image, image[5] == 2};
  SectionTable table;
  if (!ReadSectionTable(elf, table, reason)) return false;
  uint64_t namesHeader = HeaderAt(table, table.NamesIndex);
  // sh_offset sits at +24 and sh_size at +32 in a section header.
  uint64_t namesOffset = elf.Number(namesHeader + 24, 8);
  uint64_t namesSize = elf.Number(namesHeader + 32, 8);
  if (!Fits(namesOffset, namesSize, image.size())) {
    reason = "damaged section names";
    return false;
  }
  // Starts at 1 because entry 0 is the null section. The first section with a matching name is the
  // one used.
  for (uint64_t index = 1; index < table.Count; ++index) {
    uint64_t header = HeaderAt(table, index);
    if (SectionName(elf, namesOffset, namesSize, elf.Number(header, 4)) != sectionName) continue;
    offset = elf.Number(header + 24, 8);
    size = elf.Number(header + 32, 8);
    // A NOBITS section takes no space in the file, so its offset names no bytes that could be
    // overwritten.
    if (elf.Number(header + 4, 4) == SectionNoBits || !Fits(offset, size, image.size())) {
      reason = "settings section holds no bytes in the file";
      return false;
    }
    return true;
  }
  reason = "no settings section in the program file";
  return false;
}

bool PatchSettingsSection(std::string& image, std::string_view block, std::string& reason) {
  uint64_t offset = 0;
  uint64_t size = 0;
  if (!FindElfSection(image, SettingsSectionName, offset, size, reason)) return false;
  // A different size means the block's layout does not match the section, so nothing is replaced.
  if (size != block.size()) {
    reason = "settings section is " + std::to_string(size) + " bytes, not " + std::to_string(block.size());
    return false;
  }
  // Same-size replacement keeps the file length and every other offset in the file unchanged.
  image.replace(offset, size, block);
  return true;
}

std::string ErrorCodeReason(uint16_t code) {
  switch (code) {
    case ErrorFileNotFound: return "file not found";
    case ErrorPathNotFound: return "path not found";
    case ErrorAccessDenied: return "access denied";
    case ErrorDiskRead: return "read error";
    case ErrorDiskWrite: return "disk write error (disk full?)";
    case ErrorOutOfMemory: return "out of memory";
    // Codes without a text of their own show as "error" and the number.
    default: return "error " + std::to_string(code);
  }
}

bool StoreIntoProgramFile(const void* block, uint16_t size, std::string& reason, uint16_t& code) {
  // code stays ErrorNone when the fault is the missing path or the file's contents rather than a
  // read or write.
  code = ErrorNone;
  std::string path = OwnProgramPath();
  if (path.empty()) {
    reason = "the program's own file is unknown";
    return false;
  }
  std::string image;
  code = ReadWholeFile(path, image);
  // A patch failure gets the path put before its reason and returns before anything is written.
  if (code == ErrorNone &&
      !PatchSettingsSection(image, std::string_view(static_cast<const char*>(block), size), reason)) {
    reason = path + ": " + reason;
    return false;
  }
  if (code == ErrorNone) code = WriteFileAtomically(path, image, nullptr);
  // A failed read or write becomes "<path>: <text>", for example "/x/porthaul: access denied".
  if (code != ErrorNone) reason = path + ": " + ErrorCodeReason(code);
  return code == ErrorNone;
}
