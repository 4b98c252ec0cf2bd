/*
 * Tests the ELF lookup and patch on small hand-built images, then SaveSettings end to end on a
 * copy of this test program with the fake platform. ElfImage lays out a 64-byte header, then the
 * section bytes back to back, with a name string table appended as the last section. After padding
 * to 8 bytes comes a section header table whose entry 0 stays zero. Each refusal case changes one
 * header field of a good image with Put, or builds a section with an overridden size or offset.
 * SaveSettingsTest checks the saved bytes, the file mode, the line on row 25 and the key it waits
 * for.
 */
#include "config/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/configure.h"
#include "look/colours.h"
#include "look/settings.h"
#include "platform/fake_platform.h"
#include "screen/video.h"
#include "tests/support/short_temp.h"

namespace fs = std::filesystem;

namespace {

// ---- A small ELF64 writer for the lookup's cases

struct TestSection {
  std::string Name;
  uint32_t Type;  // 1 PROGBITS, 3 STRTAB, 8 NOBITS
  std::string Bytes;
  int64_t SizeOverride = -1;    // a size that differs from the bytes
  int64_t OffsetOverride = -1;  // an offset that differs from the bytes' place
};

// The inverse of ElfReader::Number: big-endian writes the high byte first, little-endian the low
// byte first.
void Put(std::string& image, size_t at, uint64_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    int shift = 8 * (bigEndian ? bytes - 1 - i : i);
    image[at + static_cast<size_t>(i)] = static_cast<char>(value >> shift & 0xFF);
  }
}

std::string ElfImage(std::vector<TestSection> sections, bool bigEndian = false) {
  // The name table starts with a NUL, so name offset 0 is the empty name.
  std::string names(1, '\0');
  std::vector<size_t> nameAt;
  // .shstrtab goes last, and its bytes are filled in once every name has been appended.
  sections.push_back({".shstrtab", 3, ""});
  for (TestSection& s : sections) {
    nameAt.push_back(names.size());
    names += s.Name + '\0';
  }
  sections.back().Bytes = names;
  std::string image(64, '\0');
  image.replace(0, 4,
                "\x7f"
                "ELF");
  image[4] = 2;
  image[5] = bigEndian ? 2 : 1;
  // Byte 4 is class 2 (ELF64), byte 5 the encoding, and byte 6 version 1.
  image[6] = 1;
  std::vector<size_t> offsets;
  for (const TestSection& s : sections) {
    // Sections start at 64 and follow each other. In the first test, .text takes 64 to 163 and the
    // settings start at 164.
    offsets.push_back(image.size());
    image += s.Bytes;
  }
  // Rounds up to 8. For example, the first test's 1010 bytes (64+100+764+40+42 of names) become
  // 1016.
  image.resize((image.size() + 7) / 8 * 8, '\0');
  size_t table = image.size();
  // One 64-byte header per section, plus the zeroed entry 0.
  image.resize(table + 64 * (sections.size() + 1), '\0');
  Put(image, 0x28, table, 8, bigEndian);
  Put(image, 0x3A, 64, 2, bigEndian);
  // The count includes entry 0. The name index equals sections.size(), which is the header of
  // .shstrtab, the last one.
  Put(image, 0x3C, sections.size() + 1, 2, bigEndian);
  Put(image, 0x3E, sections.size(), 2, bigEndian);
  for (size_t i = 0; i < sections.size(); ++i) {
    const TestSection& s = sections[i];
    // Section i gets header i+1, leaving entry 0 zero.
    size_t header = table + 64 * (i + 1);
    Put(image, header, nameAt[i], 4, bigEndian);
    Put(image, header + 4, s.Type, 4, bigEndian);
    Put(image, header + 24, s.OffsetOverride >= 0 ? uint64_t(s.OffsetOverride) : offsets[i], 8, bigEndian);
    Put(image, header + 32, s.SizeOverride >= 0 ? uint64_t(s.SizeOverride) : s.Bytes.size(), 8, bigEndian);
  }
  return image;
}

std::string Filled(size_t size, char c) { return std::string(size, c); }

std::string BlockBytes(const SettingsBlock& block) {
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

// ---- The lookup and the patch

TEST(ElfLookupTest, FindsTheSectionInEitherByteOrderAndPatchesOnlyIt) {
  // Both byte orders place the bytes identically, so offset 164 holds for each.
  for (bool big : {false, true}) {
    std::string image = ElfImage({{".text", 1, Filled(100, 't')},
                                  {".porthaul_settings", 1, Filled(764, 's')},
                                  {".data", 1, Filled(40, 'd')}},
                                 big);
    uint64_t offset = 0, size = 0;
    std::string reason;
    ASSERT_TRUE(FindElfSection(image, ".porthaul_settings", offset, size, reason)) << reason;
    EXPECT_EQ(offset, 164u) << "big-endian " << big;
    EXPECT_EQ(size, 764u);
    std::string patched = image;
    ASSERT_TRUE(PatchSettingsSection(patched, Filled(764, 'N'), reason)) << reason;
    EXPECT_EQ(patched.substr(offset, 764), Filled(764, 'N'));
    // Only the section's 764 bytes change; the bytes before and after match the original.
    EXPECT_EQ(patched.substr(0, offset), image.substr(0, offset));
    EXPECT_EQ(patched.substr(offset + 764), image.substr(offset + 764));
  }
}

TEST(ElfLookupTest, RefusesImagesItCannotPatch) {
  std::string good = ElfImage({{".porthaul_settings", 1, Filled(764, 's')}});
  std::string elf32 = good;
  // Byte 4 set to 1 marks ELF32, which is refused.
  elf32[4] = 1;
  std::string noTable = good;
  Put(noTable, 0x28, 0, 8, false);
  std::string tableOutside = good;
  // The table would start 10 bytes before the end, leaving no room for a 64-byte header.
  Put(tableOutside, 0x28, good.size() - 10, 8, false);
  std::string manySections = good;
  // 0xFFF0 entries exceed image size divided by 64.
  Put(manySections, 0x3C, 0xFFF0, 2, false);
  std::string badNameIndex = good;
  // Name index 0x2000 is at or past the section count.
  Put(badNameIndex, 0x3E, 0x2000, 2, false);
  struct Case {
    const char* What;
    std::string Image;
    const char* Reason;
  };
  // "cut header" is under 64 bytes. "cut table" drops the last 30 bytes, so the table runs past
  // the end. "size past the end" uses a size of 1<<62, which Fits refuses without overflowing.
  const Case cases[] = {
      {"text", "#!/bin/sh\necho porthaul\n" + Filled(100, ' '), "not an ELF64 program file"},
      {"ELF32", elf32, "not an ELF64 program file"},
      {"cut header", good.substr(0, 40), "not an ELF64 program file"},
      {"cut table", good.substr(0, good.size() - 30), "damaged section table"},
      {"no table", noTable, "no section table"},
      {"table outside", tableOutside, "no section table"},
      {"too many sections", manySections, "damaged section table"},
      {"bad name index", badNameIndex, "damaged section table"},
      {"no section", ElfImage({{".data", 1, Filled(764, 's')}}), "no settings section in the program file"},
      {"wrong size", ElfImage({{".porthaul_settings", 1, Filled(700, 's')}}),
       "settings section is 700 bytes, not 764"},
      {"no bits", ElfImage({{".porthaul_settings", 8, "", 764}}),
       "settings section holds no bytes in the file"},
      {"outside the file", ElfImage({{".porthaul_settings", 1, Filled(764, 's'), -1, 1 << 20}}),
       "settings section holds no bytes in the file"},
      {"size past the end", ElfImage({{".porthaul_settings", 1, Filled(764, 's'), int64_t{1} << 62}}),
       "settings section holds no bytes in the file"},
  };
  for (const Case& c : cases) {
    std::string image = c.Image;
    std::string reason;
    EXPECT_FALSE(PatchSettingsSection(image, Filled(764, 'N'), reason)) << c.What;
    EXPECT_EQ(reason, c.Reason) << c.What;
    // Every refusal leaves the image byte for byte as it was.
    EXPECT_EQ(image, c.Image) << c.What << ": the image is unchanged";
  }
}

TEST(ElfLookupTest, TheBuiltProgramHoldsTheDefaultsInItsSection) {
  std::string image = ReadFile("/proc/self/exe");
  uint64_t offset = 0, size = 0;
  std::string reason;
  ASSERT_TRUE(FindElfSection(image, SettingsSectionName, offset, size, reason)) << reason;
  ASSERT_EQ(size, 764u);
  EXPECT_EQ(image.substr(offset, size), BlockBytes(DefaultSettings()));
  // Fields with an empty default are stored with length 0.
  SettingsBlock stored;
  // The section bytes are copied over a SettingsBlock to read the stored lengths.
  std::memcpy(&stored, image.data() + offset, sizeof stored);
  EXPECT_EQ(stored.MonochromeDisplay.Length, 0);
  EXPECT_EQ(stored.DefaultUploadDirectory.Length, 0);
  EXPECT_EQ(stored.ZmodemUploadCommand.Text(), "DSZ sz -r ^");
}

// ---- SaveSettings on the fake platform, into a copy of this test program

class SaveSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    Settings = DefaultSettings();
    DetectVideo();
    SetColours();
    std::random_device random;
    directory = ShortTemporaryRoot() / ("ps" + std::to_string(random() % 1000000));
    fs::create_directories(directory);
    program = directory / "porthaul";
    fs::copy_file("/proc/self/exe", program);
    // Mode 0750 is set so the test can check that a save keeps it.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    original = ReadFile(program);
    FakeSetOwnProgramPath(program.string());
  }
  void TearDown() override {
    Settings = DefaultSettings();
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // The original's section place serves for the saved file too, since a save keeps sizes and
  // offsets.
  uint64_t BlockPlace() {
    uint64_t offset = 0, size = 0;
    std::string reason;
    EXPECT_TRUE(FindElfSection(original, SettingsSectionName, offset, size, reason)) << reason;
    return offset;
  }

 public:
  fs::path directory;
  fs::path program;
  std::string original;
};

TEST_F(SaveSettingsTest, ReplacesExactlyTheBlockAndKeepsTheMode) {
  Settings.UploadProtocols[0].Name.Assign("Fives");  // the leftover "m" after it is kept
  Settings.ZmodemDownloadCommand.Assign("rz --escape");
  Settings.MonochromeDisplay.Assign("");
  // The edits are copied before saving, so the comparison does not depend on what SaveSettings
  // does to Settings.
  SettingsBlock edited = Settings;
  EXPECT_TRUE(SaveSettings());
  std::string saved = ReadFile(program);
  uint64_t place = BlockPlace();
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_EQ(saved.substr(place, 764), BlockBytes(edited));
  EXPECT_EQ(saved.substr(0, place), original.substr(0, place));
  EXPECT_EQ(saved.substr(place + 764), original.substr(place + 764));
  // The byte after the five characters of "Fives" still holds the "m" of the longer default name.
  EXPECT_EQ(saved[place + 151 + 1 + 5], 'm');
  EXPECT_EQ(fs::status(program).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Only the program remains, so no temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1)
      << "no temporary file is left";
  // A successful save waits for no key.
  EXPECT_EQ(FakeKeysTaken(), 0);
}

TEST_F(SaveSettingsTest, AFailedSaveShowsTheReasonWaitsForAKeyAndKeepsTheEdits) {
  struct Case {
    const char* What;
    std::function<void(SaveSettingsTest&)> Prepare;
    std::string Reason;
  };
  const Case cases[] = {
      {"write refused", [](SaveSettingsTest&) { FakeFail(FakeOperation::WriteFile, ErrorAccessDenied); },
       "access denied"},
      {"disk full", [](SaveSettingsTest&) { FakeFail(FakeOperation::WriteFile, ErrorDiskWrite); },
       "disk write error (disk full?)"},
      {"file gone", [](SaveSettingsTest& t) { fs::remove(t.program); }, "file not found"},
      {"not a program", [](SaveSettingsTest& t) { WriteFile(t.program, "#!/bin/sh\n"); },
       "not an ELF64 program file"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Settings.UploadProtocols[2].Name.Assign("Kept");
    c.Prepare(*this);
    // When the file was removed, "before" is empty, matching the check after the save.
    std::string before = fs::exists(program) ? ReadFile(program) : "";
    // The failure message waits for one key, and this "z" is the one it takes.
    FakeQueueKey('z');
    EXPECT_FALSE(SaveSettings()) << c.What;
    std::string line = FakeText(2, 79, 25);
    std::string end = ": " + c.Reason + ". Press a key.";
    EXPECT_EQ(line.rfind("Settings not saved: ", 0), 0u) << line;
    // The path ends in "porthaul", followed by the reason and ". Press a key.".
    EXPECT_NE(line.find("porthaul" + end), std::string::npos) << line;
    EXPECT_EQ(FakeAttr(1, 25), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel])) << c.What;
    EXPECT_EQ(FakeKeysTaken(), 1) << c.What;
    EXPECT_EQ(Settings.UploadProtocols[2].Name.Text(), "Kept") << c.What;
    EXPECT_EQ(fs::exists(program) ? ReadFile(program) : "", before) << c.What;
    // The directory holds the program, or nothing when the case removed it.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()),
              fs::exists(program) ? 1 : 0)
        << c.What;
  }
}

TEST_F(SaveSettingsTest, TheLineNamesTheProgramAndTheReason) {
  FakeFail(FakeOperation::WriteFile, ErrorAccessDenied);
  FakeQueueKey('z');
  EXPECT_FALSE(SaveSettings());
  std::string line = "Settings not saved: " + program.string() + ": access denied. Press a key.";
  EXPECT_EQ(FakeText(2, 1 + static_cast<int>(line.size()), 25), line);
}

TEST_F(SaveSettingsTest, AProgramFileTheUserMayNotReplaceGetsTheAdviceOfAPrivateCopy) {
  struct Case {
    uint16_t Error;
    bool Advice;
  };
  for (Case c : {Case{ErrorAccessDenied, true}, Case{ErrorDiskWrite, false}}) {
    FakeReset();
    FakeSetOwnProgramPath(program.string());
    // Row 24 is filled with dashes so an untouched row can be told apart from one with advice.
    WriteAt(1, 24, 7, 0, std::string(80, '-'));
    FakeFail(FakeOperation::WriteFile, c.Error);
    FakeQueueKey('z');
    EXPECT_FALSE(SaveSettings());
    std::string row = FakeRowText(24);
    if (c.Advice) {
      EXPECT_EQ(row.substr(1, 77),
                "Keep a private copy: copy porthaul into your own directory, e.g. ~/.local/bin")
          << row;
      // The advice is drawn in ColourTable[7] over ColourTable[8], and only for access denied.
      EXPECT_EQ(FakeAttr(1, 24), AttributeOf(ColourTable[7], ColourTable[8]));
    } else {
      EXPECT_EQ(row, std::string(80, '-')) << "error " << c.Error;
    }
  }
}

TEST_F(SaveSettingsTest, ALongPathIsShortenedFromTheLeftToFitTheRow) {
  // A 100-character path that does not exist, so the read fails with "file not found" and the line
  // needs cutting.
  std::string longPath = "/" + std::string(90, 'p') + "/porthaul";
  FakeSetOwnProgramPath(longPath);
  FakeQueueKey('z');
  EXPECT_FALSE(SaveSettings());
  std::string line = FakeText(2, 79, 25);
  // The path is cut from the left behind "...", keeping its end, the reason and ". Press a key.".
  EXPECT_EQ(line.rfind("Settings not saved: ...", 0), 0u) << line;
  EXPECT_NE(line.find("ppp/porthaul: file not found. Press a key."), std::string::npos) << line;
  // The shortened line fills the row exactly to column 79.
  EXPECT_EQ(line.back(), '.');
}

}  // namespace
