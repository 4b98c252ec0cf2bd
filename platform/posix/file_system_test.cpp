/*
 * Tests the POSIX file system layer with GoogleTest: the drive table read from mount information,
 * lexical path normalising and expansion, both directory searches, packed date stamps, directory
 * changes, deletion and atomic writes. Fixture tests run inside a fresh "tree" directory under a
 * private temporary parent. SetUp makes that directory current and TearDown returns to the earlier
 * one and removes the parent. Because of this, these tests depend on the process's current
 * directory. Helper functions turn each search's results into sorted strings, so that the two
 * searches can be compared entry by entry.
 */
#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// Seconds since the epoch of a local date and time, the month from 1.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm local = {};
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime decide whether daylight saving time applies, so the result agrees with what
  // localtime_r gives back for the same moment.
  local.tm_isdst = -1;
  return mktime(&local);
}

// A fresh temporary directory, made current for the test and removed after.
class FileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    // A directory of its own inside a private one: its ".." is no
    // directory that other tests, running meanwhile, change.
    char pattern[] = "/tmp/porthaul-fs-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern then holds the name of the created
    // directory.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Parent = pattern;
    Directory = Parent + "/tree";
    ASSERT_EQ(mkdir(Directory.c_str(), 0700), 0);
    // Before keeps the directory that was current, for TearDown to return to.
    ASSERT_EQ(SystemGetCurrentDirectory(Before), ErrorNone);
    ASSERT_EQ(chdir(Directory.c_str()), 0);
  }
  void TearDown() override {
    // Leaving the tree first means later tests do not start in a removed directory.
    ASSERT_EQ(chdir(Before.c_str()), 0);
    // Removing the private parent also removes the tree and anything a test left in it.
    std::string command = "rm -rf '" + Parent + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void MakeFile(const std::string& name, const std::string& contents = "x") {
    // The absolute path puts the file in the tree even after a test has changed directory. The
    // temporary stream is closed at the end of the statement.
    std::ofstream(Directory + "/" + name) << contents;
  }
  // Parent is the mkdtemp directory, Directory its "tree" subdirectory, and Before the directory
  // to return to.
  std::string Parent;
  std::string Directory;
  std::string Before;
};

// ---- Drives.

TEST_F(FileSystemTest, DriveTableTakesDiskAndNetworkFileSystemsInMountOrder) {
  // The relative name creates it in the current directory, which is Directory.
  ASSERT_EQ(mkdir("with blank", 0755), 0);
  // Mount information writes a blank in a mount point as the octal escape \040, and the table must
  // give it back as "with blank".
  std::string blank = Directory + "/with\\040blank";
  // Lines follow the mountinfo layout: IDs, device, root within the file system, mount point,
  // options, optional fields ended by "-", then type, source and super options. Left out are proc,
  // tmpfs, squashfs, overlay, the repeated /tmp line and the /etc/hostname mount, whose root is
  // /hostname.
  std::string mountInfo =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw - proc proc rw\n"
      "24 22 8:2 / /tmp rw - ext4 /dev/sdb1 rw\n"
      "25 22 0:20 / /run rw - tmpfs tmpfs rw\n"
      "26 22 0:30 / /usr rw - nfs4 server:/export rw\n"
      "27 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "28 22 8:3 /hostname /etc/hostname rw - ext4 /dev/sda3 rw\n"
      "29 22 8:4 / " +
      blank +
      " rw shared:1 - ext4 /dev/sdc1 rw\n"
      "30 22 8:2 / /tmp rw - ext4 /dev/sdb1 rw\n"
      "31 22 0:40 / /var rw - overlay overlay rw\n";
  std::vector<DriveMount> table = DriveTableFromMountInfo(mountInfo);
  std::vector<std::string> roots;
  for (const DriveMount& drive : table) roots.push_back(std::string(1, drive.Letter) + "=" + drive.Root);
  // C is "/" even though DriveMountPoints gives no point for a root line. The other letters follow
  // mount order from D.
  EXPECT_EQ(roots, (std::vector<std::string>{"C=/", "D=/tmp", "E=/usr", "F=" + Directory + "/with blank"}));
}

// The parser alone, line by line: which mount points it takes, as written.
TEST(DriveTableTest, MountInfoLinesGiveTheirMountPoints) {
  struct Case {
    const char* What;
    std::string Line;
    std::vector<std::string> Points;
  };
  // Only points other than "/" are taken: disks with a /dev/ source, and network types such as
  // nfs4, cifs and fuse.sshfs. Lines without the "-" end, or too short, give nothing. Only
  // three-digit octal escapes are decoded. A repeated point appears once.
  const Case cases[] = {
      {"a disk", "24 22 8:2 / /data rw - ext4 /dev/sdb1 rw", {"/data"}},
      {"the root", "22 1 8:1 / / rw - ext4 /dev/sda1 rw", {}},
      {"several optional fields", "24 22 8:2 / /data rw shared:1 master:2 - xfs /dev/sdb1 rw", {"/data"}},
      {"no optional field end", "24 22 8:2 / /data rw ext4 /dev/sdb1 rw", {}},
      {"too short", "24 22 8:2 /", {}},
      {"nothing after the type", "24 22 8:2 / /data rw - ext4", {}},
      {"an empty line", "", {}},
      {"a blank, a tab and a backslash escaped",
       "24 22 8:2 / /a\\040b\\011c\\134d rw - ext4 /dev/sdb1 rw",
       {"/a b\tc\\d"}},
      {"not an escape: too short or not octal", "24 22 8:2 / /a\\04 rw - ext4 /dev/sdb1 rw", {"/a\\04"}},
      {"not octal", "24 22 8:2 / /a\\089 rw - ext4 /dev/sdb1 rw", {"/a\\089"}},
      {"a pseudo file system", "23 22 0:5 / /proc rw - proc proc rw", {}},
      {"tmpfs from /dev/", "25 22 0:20 / /run rw - tmpfs /dev/shm rw", {}},
      {"squashfs", "27 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro", {}},
      {"overlay", "31 22 0:40 / /var rw - overlay overlay rw", {}},
      {"a source outside /dev/", "32 22 0:41 / /mnt rw - ext4 image.img rw", {}},
      {"nfs", "26 22 0:30 / /usr rw - nfs4 server:/export rw", {"/usr"}},
      {"cifs", "26 22 0:30 / /share rw - cifs //server/share rw", {"/share"}},
      {"sshfs", "26 22 0:30 / /remote rw - fuse.sshfs me@host:/ rw", {"/remote"}},
      {"twice: once",
       "24 22 8:2 / /data rw - ext4 /dev/sdb1 rw\n30 22 8:2 / /data rw - ext4 /dev/sdb1 rw",
       {"/data"}},
      {"in mount order",
       "24 22 8:2 / /b rw - ext4 /dev/sdb1 rw\n25 22 8:3 / /a rw - ext4 /dev/sdc1 rw",
       {"/b", "/a"}},
  };
  // The What text is printed with any failure and names the failing case.
  for (const Case& c : cases) EXPECT_EQ(DriveMountPoints(c.Line), c.Points) << c.What;
}

TEST(DriveTableTest, TheDriveOfAPathIsItsLongestMountPoint) {
  // The expectations show drive numbers counting A as 1, so C is 3, D 4 and E 5.
  std::vector<DriveMount> table = {{'C', "/"}, {'D', "/media/usb"}, {'E', "/media/usb/inner"}};
  EXPECT_EQ(DriveNumberOfPath(table, "/home/user"), 3);
  EXPECT_EQ(DriveNumberOfPath(table, "/media/usb"), 4);
  EXPECT_EQ(DriveNumberOfPath(table, "/media/usb/a/b"), 4);
  EXPECT_EQ(DriveNumberOfPath(table, "/media/usb/inner/x"), 5);
  // The match goes by whole components: "/media/usbstick" begins with the text "/media/usb" but
  // lies under "/", so it is drive 3.
  EXPECT_EQ(DriveNumberOfPath(table, "/media/usbstick"), 3);  // a prefix that is no directory
  std::string root;
  EXPECT_TRUE(RootOfDrive(table, 4, root));
  EXPECT_EQ(root, "/media/usb");
  // Number 26 (Z) is not in the table either, so both calls return false.
  EXPECT_FALSE(RootOfDrive(table, 1, root));  // A: does not exist
  EXPECT_FALSE(RootOfDrive(table, 26, root));
}

TEST(DiskFiguresTest, RootHasASizeAndAMissingRootHasNone) {
  // The root file system must report a positive size and a free figure between 0 and that size. A
  // mount point that does not exist gives -1 for both.
  EXPECT_GT(SystemDiskSize("/"), 0);
  EXPECT_GE(SystemDiskFree("/"), 0);
  EXPECT_LE(SystemDiskFree("/"), SystemDiskSize("/"));
  EXPECT_EQ(SystemDiskSize("/no/such/mount"), -1);
  EXPECT_EQ(SystemDiskFree("/no/such/mount"), -1);
}

// ---- Paths.

TEST(NormalisePathTest, ResolvesDotsAndDoubleSlashesLexically) {
  // The resolution is lexical only. ".." drops the previous component without looking at the disk
  // and is dropped itself at the root. Repeated and trailing slashes vanish, and blanks and
  // non-ASCII bytes pass unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},          {"/a/./b", "/a/b"}, {"/a/b/../c", "/a/c"}, {"/../..", "/"},
      {"//a//b/", "/a/b"}, {"/a/b/..", "/a"},  {"/A b/Ä", "/A b/Ä"}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(NormalisePath(path), expected) << path;
}

TEST_F(FileSystemTest, ExpandNamePutsTheCurrentDirectoryInFrontAndKeepsTheCase) {
  // The relative name keeps its mixed case: no case folding is applied.
  EXPECT_EQ(SystemExpandName("Files.Lst"), Directory + "/Files.Lst");
  // The expectation uses NormalisePath too, because Directory + "/.." stands for the private
  // parent.
  EXPECT_EQ(SystemExpandName("../x/./Y"), NormalisePath(Directory + "/..") + "/x/Y");
  // An absolute name ignores the current directory and is only normalised.
  EXPECT_EQ(SystemExpandName("/abs/../path"), "/path");
}

// ---- Directory search.

std::vector<std::string> SearchedNames() {
  std::vector<std::string> names;
  SearchRecord record;
  // The loop calls SystemFindFirst once, then SystemFindNext, until any code other than ErrorNone.
  // Directories get a trailing "/" so the expectations can tell them apart.
  for (uint16_t code = SystemFindFirst(record); code == ErrorNone; code = SystemFindNext(record))
    names.push_back(record.Name + (record.Attributes & AttributeDirectory ? "/" : ""));
  // Sorting is needed because directories give their entries in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileSystemTest, SearchListsDirectoriesFilesAndLinkTargetsOnly) {
  MakeFile("plain.txt");
  MakeFile(".hidden");
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(symlink("plain.txt", "link-to-file"), 0);
  ASSERT_EQ(symlink("Sub", "link-to-dir"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  // Left out are "." and ".hidden" (hidden names), the fifo (neither a directory nor a regular
  // file) and the dangling link (its target has no status). Links are judged by their targets, so
  // link-to-dir is listed as a directory.
  EXPECT_EQ(SearchedNames(),
            (std::vector<std::string>{"../", "Sub/", "link-to-dir/", "link-to-file", "plain.txt"}));
}

TEST_F(FileSystemTest, TheRootListsNoParent) {
  // At "/" no ".." is listed, yet the root still has other entries.
  ASSERT_EQ(chdir("/"), 0);
  std::vector<std::string> names = SearchedNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "../"), 0);
  EXPECT_FALSE(names.empty());
}

TEST_F(FileSystemTest, SearchRecordCarriesSizeAndStamp) {
  MakeFile("five", "12345");
  // Every packed field gets a distinct value here, seconds included.
  time_t stamp = LocalTime(1991, 3, 5, 14, 7, 30);
  // Access and modification times are both set. The record's stamp comes from the modification
  // time.
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "five", times, 0), 0);
  SearchRecord record;
  for (uint16_t code = SystemFindFirst(record); code == ErrorNone; code = SystemFindNext(record)) {
    if (record.Name != "five") continue;
    EXPECT_EQ(record.Size, 5u);
    EXPECT_EQ(record.Attributes & AttributeDirectory, 0);
    // The date takes the high 16 bits as (1991-1980)<<9 | 3<<5 | 5. The time takes the low 16 bits
    // as 14<<11 | 7<<5 | 30/2, since seconds are stored halved.
    EXPECT_EQ(record.Stamp, (11u << 9 | 3u << 5 | 5u) << 16 | (14u << 11 | 7u << 5 | 15u));
  }
}

TEST_F(FileSystemTest, SearchOfARemovedDirectoryEndsAtOnce) {
  std::string inside = Directory + "/gone";
  ASSERT_EQ(mkdir(inside.c_str(), 0755), 0);
  ASSERT_EQ(chdir(inside.c_str()), 0);
  // Here the current directory is removed while in use. The search is expected to report the end
  // of the directory, not an error, since FillRecord treats a readdir that returns nothing like
  // the end.
  ASSERT_EQ(rmdir(inside.c_str()), 0);
  SearchRecord record;
  EXPECT_EQ(SystemFindFirst(record), ErrorNoMoreFiles);
}

// Every entry of the current directory as "name attributes stamp size",
// sorted: by the one-at-a-time search, and by the whole-directory search.
std::string Described(const std::string& name, uint8_t attributes, uint32_t stamp, uint64_t size) {
  // One string per entry lets whole records be compared with one equality. Attributes are printed
  // as a number.
  return name + " " + std::to_string(attributes) + " " + std::to_string(stamp) + " " + std::to_string(size);
}

std::vector<std::string> SearchedOneAtATime() {
  std::vector<std::string> entries;
  SearchRecord record;
  for (uint16_t code = SystemFindFirst(record); code == ErrorNone; code = SystemFindNext(record))
    entries.push_back(Described(record.Name, record.Attributes, record.Stamp, record.Size));
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> SearchedWhole(uint16_t* code = nullptr) {
  std::vector<std::string> entries;
  uint16_t result = SystemSearchWholeDirectory([&](std::span<const FoundEntry> run) {
    for (const FoundEntry& found : run)
      entries.push_back(Described(std::string(found.Name), found.Attributes, found.Stamp, found.Size));
    // Returning true asks the search to go on.
    return true;
  });
  if (code != nullptr) *code = result;
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Large enough for several runs whose status calls are spread over threads;
// hidden entries, a fifo, dangling and good links, read-only files.
TEST_F(FileSystemTest, WholeDirectorySearchFindsWhatTheSearchFinds) {
  MakeFile(".hidden");
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(symlink("Sub", "link-to-dir"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  // Name lengths cycle over 40 values and sizes over 9, so the buffers hold records of many
  // lengths and both searches must agree on each size.
  for (int i = 0; i < 6000; ++i) {
    std::string name = "entry-" + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x');
    MakeFile(name, std::string(static_cast<size_t>(i % 9), 'b'));
    if (i % 7 == 0) {
      // Each seventh file is made read-only. It is reported with the read-only attribute only when
      // not running as root, since MayWrite lets root write anything.
      ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    }
    if (i % 11 == 0) {
      // Each eleventh file (i = 0, 11, ..., 5995) gets a link, 546 in all, and each link is listed
      // as a regular file through its target.
      ASSERT_EQ(symlink(name.c_str(), (name + ".link").c_str()), 0);
    }
    // UTIME_OMIT leaves the access time alone. Modification times step by 37 seconds, so stamps
    // differ and odd seconds get halved.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(700000000 + i * 37), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  }
  uint16_t code = 1;
  std::vector<std::string> whole = SearchedWhole(&code);
  EXPECT_EQ(code, ErrorNone);
  // The count is 6549 because the hidden file, the fifo and the dangling link are absent.
  EXPECT_EQ(whole.size(), 1u + 1 + 1 + 6000 + 546);  // "..", Sub, link-to-dir, the files, their links
  // Matching the one-at-a-time search means the threaded status calls must give the same
  // attributes, stamps and sizes.
  EXPECT_EQ(whole, SearchedOneAtATime());
}

TEST_F(FileSystemTest, WholeDirectorySearchEndsWhenTheTakerSaysSo) {
  // 3000 short names give more than one slice of 1024, so a taker that stops at once must be
  // called exactly once.
  for (int i = 0; i < 3000; ++i) MakeFile("f" + std::to_string(i));
  int runs = 0;
  size_t handed = 0;
  uint16_t code = SystemSearchWholeDirectory([&](std::span<const FoundEntry> run) {
    ++runs;
    handed += run.size();
    // Returning false ends the search after this call.
    return false;
  });
  // A search ended by the taker still returns ErrorNone.
  EXPECT_EQ(code, ErrorNone);
  EXPECT_EQ(runs, 1);
  EXPECT_GT(handed, 0u);
}

TEST_F(FileSystemTest, WholeDirectorySearchOfTheRootAndOfARemovedDirectory) {
  ASSERT_EQ(chdir("/"), 0);
  std::vector<std::string> root = SearchedWhole();
  EXPECT_FALSE(root.empty());
  // The search of "/" must list no ".." entry. Each described string starts with the name, so the
  // check looks for the prefix ".. ".
  EXPECT_TRUE(
      std::none_of(root.begin(), root.end(), [](const std::string& e) { return e.rfind(".. ", 0) == 0; }));
  std::string inside = Directory + "/gone";
  ASSERT_EQ(mkdir(inside.c_str(), 0755), 0);
  ASSERT_EQ(chdir(inside.c_str()), 0);
  ASSERT_EQ(rmdir(inside.c_str()), 0);
  uint16_t code = ErrorNone;
  EXPECT_TRUE(SearchedWhole(&code).empty());
  // Unlike the one-at-a-time search, this one returns the failure to read the removed directory,
  // expected as ErrorPathNotFound, and hands nothing over.
  EXPECT_EQ(code, ErrorPathNotFound) << "the directory is gone";
}

// The stamps of one minute share the conversion; each second still shows.
TEST(PackedStampTest, SecondsOfOneMinuteAndTheNext) {
  // The start is one minute before midnight, so seconds 60 and 61 fall on the next day and -1
  // falls in the minute before. The date must change as well as the time.
  int64_t start = LocalTime(2001, 7, 9, 23, 59, 0);
  // The values jump across the minute boundary and end at 0 again, so any result kept from another
  // minute would show up as a mismatch.
  for (int64_t second : {0, 1, 30, 59, 58, 2, 60, 61, -1, 0}) {
    time_t when = static_cast<time_t>(start + second);
    struct tm expected;
    ASSERT_NE(localtime_r(&when, &expected), nullptr);
    uint32_t date =
        static_cast<uint32_t>((expected.tm_year - 80) << 9 | (expected.tm_mon + 1) << 5 | expected.tm_mday);
    uint32_t time =
        static_cast<uint32_t>(expected.tm_hour << 11 | expected.tm_min << 5 | expected.tm_sec / 2);
    EXPECT_EQ(PackedStampOf(start + second), date << 16 | time) << second;
  }
}

TEST(PackedStampTest, YearsBefore1980GiveTheFirstOfJanuary1980) {
  // The expected value is year field 0, month 1, day 1 and time 0.
  EXPECT_EQ(PackedStampOf(0), (1u << 5 | 1u) << 16);
}

// ---- Changing directory and files.

TEST_F(FileSystemTest, ChangeDirectoryErrors) {
  MakeFile("file");
  // An empty path succeeds and changes nothing.
  EXPECT_EQ(SystemChangeDirectory(""), ErrorNone);
  EXPECT_EQ(SystemChangeDirectory("missing"), ErrorPathNotFound);
  // A regular file gives the same code as a name that does not exist.
  EXPECT_EQ(SystemChangeDirectory("file"), ErrorPathNotFound);
  std::string here;
  SystemGetCurrentDirectory(here);
  // The failed changes must leave the fixture's directory current.
  EXPECT_EQ(here, Directory);
}

TEST_F(FileSystemTest, DeleteFileRemovesAFileAndNamesAMissingOne) {
  MakeFile("there");
  // A missing file here gives ErrorFileNotFound. Elsewhere, a missing directory in a path gives
  // ErrorPathNotFound.
  EXPECT_EQ(SystemDeleteFile("absent"), ErrorFileNotFound);
  EXPECT_EQ(SystemDeleteFile("there"), ErrorNone);
  EXPECT_NE(access("there", F_OK), 0);
}

TEST_F(FileSystemTest, AtomicWriteReplacesAPlantedLinkInsteadOfFollowingIt) {
  MakeFile("target", "precious");
  // FILES.LST is a symbolic link to target. The write must replace the link itself and leave
  // target's contents alone.
  ASSERT_EQ(symlink("target", "FILES.LST"), 0);
  FileIdentity written{};
  ASSERT_EQ(SystemWriteFileAtomically(Directory + "/FILES.LST", "a\r\nb\r\n", &written), ErrorNone);
  std::string contents;
  ASSERT_EQ(SystemReadWholeFile("target", contents), ErrorNone);
  EXPECT_EQ(contents, "precious");
  ASSERT_EQ(SystemReadWholeFile("FILES.LST", contents), ErrorNone);
  EXPECT_EQ(contents, "a\r\nb\r\n");
  FileIdentity now = SystemIdentityOfFile("FILES.LST");
  EXPECT_TRUE(written.Valid);
  EXPECT_EQ(now.Device, written.Device);
  // Equal device and inode show that the file now named FILES.LST is the very one the write
  // reported.
  EXPECT_EQ(now.Inode, written.Inode);
  // Only the two names remain, so no temporary copy was left behind.
  EXPECT_EQ(SearchedNames(), (std::vector<std::string>{"../", "FILES.LST", "target"}));  // no leftovers
}

TEST_F(FileSystemTest, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  MakeFile("program");
  // 0751 gives owner, group and others different bits, so any other mode on the new copy would
  // show.
  ASSERT_EQ(chmod("program", 0751), 0);
  ASSERT_EQ(SystemWriteFileAtomically("program", "new", nullptr), ErrorNone);
  struct stat info;
  ASSERT_EQ(stat("program", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
}

// Root saving a program file that another user owns: the new copy keeps the
// owner, the group and the set-user-ID bit.
TEST_F(FileSystemTest, AtomicWriteByRootKeepsTheOwnerAndGroupOfTheFileItReplaces) {
  // Giving a file to another owner needs root, so the test is skipped otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  MakeFile("program");
  ASSERT_EQ(chown("program", 1234, 5678), 0);
  // chmod comes after chown because changing the owner can clear the set-user-ID bit.
  ASSERT_EQ(chmod("program", 04755), 0);
  ASSERT_EQ(SystemWriteFileAtomically("program", "new", nullptr), ErrorNone);
  struct stat info;
  ASSERT_EQ(stat("program", &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
  // The mask 07777 keeps the permission, set-ID and sticky bits and drops the file type.
  EXPECT_EQ(info.st_mode & 07777, 04755u);
}

TEST_F(FileSystemTest, AtomicWriteIntoAMissingDirectoryFailsAndLeavesNothing) {
  // The directory named in the path does not exist, so the write fails with ErrorPathNotFound.
  EXPECT_EQ(SystemWriteFileAtomically(Directory + "/missing/FILES.LST", "x", nullptr), ErrorPathNotFound);
  // Only ".." is listed, so nothing was created in the tree.
  EXPECT_EQ(SearchedNames(), (std::vector<std::string>{"../"}));
}

// Who else may swap a file in a directory: anyone who may write it without
// the sticky bit, a group that is not its owner's alone, its owner.
TEST_F(FileSystemTest, OthersMayReplaceFilesWhereTheyMayWriteWithoutTheStickyBit) {
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  const group* shared = nullptr;  // a group that is not mine alone, for the group cases
  // The first of these groups that exists and is not my primary group serves for the shared-group
  // cases. If none is found, those cases are skipped.
  for (const char* name : {"users", "staff", "nogroup", "adm", "tty"}) {
    const group* found = getgrnam(name);
    if (found != nullptr && found->gr_gid != me->pw_gid) {
      shared = found;
      break;
    }
  }
  struct Case {
    const char* Name;
    mode_t Mode;
    bool SharedGroup;  // the directory's group is a shared one, else my primary group
    bool OtherOwner;   // the directory belongs to nobody (needs root to arrange)
    bool Replaceable;
  } cases[] = {
      {"mine, 0700", 0700, false, false, false},
      {"mine, 0755", 0755, false, false, false},
      {"mine, 0775 in my own group", 0775, false, false, false},
      {"mine, 0777", 0777, false, false, true},
      {"mine, 0757 (others write)", 0757, false, false, true},
      {"mine, 1777 (sticky)", 01777, false, false, false},
      {"mine, 0775 in a shared group", 0775, true, false, true},
      {"mine, 1775 in a shared group", 01775, true, false, false},
      {"mine, 0755 in a shared group", 0755, true, false, false},
      {"nobody's, 0755", 0755, false, true, true},
      {"nobody's, 1777", 01777, false, true, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    // Each case gets its own directory, d1, d2 and so on.
    std::string path = Directory + "/d" + std::to_string(++number);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << c.Name;
    if (c.SharedGroup &&
        (shared == nullptr || chown(path.c_str(), static_cast<uid_t>(-1), shared->gr_gid) != 0))
      continue;  // no group to try it with
    if (c.OtherOwner && (geteuid() != 0 || chown(path.c_str(), 65534, static_cast<gid_t>(-1)) != 0))
      continue;  // only root gives a directory away
    // The case's mode is set only after any chown, so a change of owner or group cannot alter it.
    ASSERT_EQ(chmod(path.c_str(), c.Mode), 0) << c.Name;
    // A directory is replaceable when others may write it, or a shared group may, without the
    // sticky bit. It is also replaceable when it belongs to someone else, even with the sticky
    // bit.
    EXPECT_EQ(SystemOthersMayReplaceFilesIn(path), c.Replaceable) << c.Name;
  }
  // A path that cannot be examined counts as replaceable.
  EXPECT_TRUE(SystemOthersMayReplaceFilesIn(Directory + "/missing")) << "what cannot be examined";
  std::ofstream(Directory + "/plain") << "x";
  // So does a path that is not a directory.
  EXPECT_TRUE(SystemOthersMayReplaceFilesIn(Directory + "/plain")) << "not a directory";
}

}  // namespace
