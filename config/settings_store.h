// Saving the Settings block into the program's own file. The block's place is
// found from the file itself on every save: the ELF section headers name the
// section that holds it. The new file is written beside the old one and
// renamed over it, so a failure at any step leaves the old file whole. Pure
// file work: nothing here draws or waits for a key (Configure does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Finds the section named sectionName in an ELF64 image (either byte order).
// True with its file offset and size; false with a reason when the image is
// not ELF64, is cut short, or holds no such section with bytes in the file.
bool FindElfSection(std::string_view image, std::string_view sectionName, uint64_t& offset, uint64_t& size,
                    std::string& reason);

// Replaces the bytes of the Settings section in image with block. False with
// a reason, image unchanged, when the section is missing or its size is not
// the block's size.
bool PatchSettingsSection(std::string& image, std::string_view block, std::string& reason);

// Writes size bytes from block over the Settings section of the program file
// (OwnProgramPath). False with a reason ("<path>: access denied") when any
// step fails; the program file is then as it was. code gets the error code
// of the failed read or write (ErrorNone when the file or its section was
// the fault).
bool StoreIntoProgramFile(const void* block, uint16_t size, std::string& reason, uint16_t& code);

// The text of an error code in a reason: "access denied", "file not found".
std::string ErrorCodeReason(uint16_t code);
