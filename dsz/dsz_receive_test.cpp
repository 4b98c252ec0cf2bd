/*
 * Exercises OpenReceivingDirectory, DeliverAll and KeepPartialFiles on a temporary tree under
 * root_. Each test plants files with Write, opens a receiving directory or builds one by hand from
 * a subdirectory, runs delivery or keeping, then reads back what landed and what was left
 * untouched. Receiving closes its descriptors when it goes out of scope. ResumeDistrustTest runs
 * one body over a table of planted resume directories, each naming the phrase the notice must
 * hold. The bind-mount test skips itself without root.
 */
#include "dsz/dsz_receive.h"
#include "dsz/dsz_test_support.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A receiving directory closed when it goes.
struct Receiving : ReceivingDirectory {
  Receiving() = default;
  // Copying is forbidden because two copies would each close the same two descriptors.
  Receiving(const Receiving&) = delete;
  ~Receiving() { CloseReceivingDirectory(*this); }
};

class ReceivingDirectoryTest : public TemporaryTreeTest {
 protected:
  // The directory name of the tree, open as a receiving directory.
  void OpenAsReceiving(const std::string& name, Receiving& receiving) const {
    // Both descriptors are opened close-on-exec, as the real ones are, so delivery can be tested
    // on any subdirectory without going through OpenReceivingDirectory.
    receiving.Parent = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    receiving.Descriptor = open(Path(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    receiving.Name = name;
    receiving.Path = Path(name);
  }

  std::string notice_;  // why a resume directory was left alone
};

// With resume set but no .DSZ-resume yet, the second open still gets a fresh directory. Once one
// exists, resume picks it and a non-resume open ignores it.
TEST_F(ReceivingDirectoryTest, ANewDirectoryForEveryDownloadUnlessResuming) {
  Receiving first, second;
  std::string error;
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), false, first, error, notice_)) << error;
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, second, error, notice_)) << error;
  EXPECT_NE(first.Path, second.Path);  // no resume directory yet: a new one
  EXPECT_TRUE(fs::is_empty(first.Path));
  fs::create_directory(Path(".DSZ-resume"));
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, second, error, notice_));
  EXPECT_EQ(second.Path, Path(".DSZ-resume"));
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), false, second, error, notice_));
  EXPECT_NE(second.Path, Path(".DSZ-resume"));
}

// A symlink named .DSZ-resume points at a real directory but is not one itself, so resume falls
// back to a new directory and still reports success.
TEST_F(ReceivingDirectoryTest, APlantedLinkIsNotTakenForTheResumeDirectory) {
  fs::create_directory(Path("elsewhere"));
  fs::create_directory_symlink(Path("elsewhere"), Path(".DSZ-resume"));
  Receiving receiving;
  std::string error;
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, receiving, error, notice_));
  EXPECT_NE(receiving.Path, Path(".DSZ-resume"));
}

// The download directory does not exist, so no receiving directory can be made inside it, and the
// failure comes back as a message rather than a crash.
TEST_F(ReceivingDirectoryTest, AnUnwritableDirectoryIsAMessage) {
  Receiving receiving;
  std::string error;
  EXPECT_FALSE(OpenReceivingDirectory(Path("missing"), false, receiving, error, notice_));
  EXPECT_NE(error.find("cannot make a receiving directory in"), std::string::npos) << error;
}

TEST_F(ReceivingDirectoryTest, DeliveryNeverReplacesAFile) {
  Write("mine.txt", "my own words");
  Write("mine.txt.0", "also mine");
  Write("in/mine.txt", "received");
  Write("in/fresh.bin", "new");
  std::vector<Delivery> delivered;
  std::string error;
  Receiving in;
  OpenAsReceiving("in", in);
  ASSERT_TRUE(DeliverAll(in, root_.string(), delivered, error)) << error;
  EXPECT_EQ(Read("mine.txt"), "my own words");
  EXPECT_EQ(Read("mine.txt.0"), "also mine");
  EXPECT_EQ(Read("mine.txt.1"), "received");
  EXPECT_EQ(Read("fresh.bin"), "new");
  EXPECT_FALSE(fs::exists(Path("in")));
  // Exactly one delivery should differ from its wanted path: the renamed mine.txt.
  int renamed = 0;
  for (const Delivery& delivery : delivered)
    if (delivery.Actual != delivery.Wanted) {
      ++renamed;
      EXPECT_EQ(delivery.Wanted, Path("mine.txt"));
      EXPECT_EQ(delivery.Actual, Path("mine.txt.1"));
    }
  EXPECT_EQ(renamed, 1);
}

// docs already exists as a directory, so in/docs is merged entry by entry: a.txt is taken and
// becomes a.txt.0, while b.txt is free and keeps its name.
TEST_F(ReceivingDirectoryTest, ReceivedDirectoriesMergeIntoExistingOnes) {
  Write("docs/a.txt", "old a");
  Write("in/docs/a.txt", "new a");
  Write("in/docs/b.txt", "new b");
  std::vector<Delivery> delivered;
  std::string error;
  Receiving in;
  OpenAsReceiving("in", in);
  ASSERT_TRUE(DeliverAll(in, root_.string(), delivered, error)) << error;
  EXPECT_EQ(Read("docs/a.txt"), "old a");
  EXPECT_EQ(Read("docs/a.txt.0"), "new a");
  EXPECT_EQ(Read("docs/b.txt"), "new b");
}

// A received file whose name a directory holds is delivered beside it,
// never dropped, and named among the deliveries; a received directory moved
// whole delivers each file in it, at any depth.
TEST_F(ReceivingDirectoryTest, ANameHeldByADirectoryStillGetsTheFile) {
  // "report" is an existing directory, so the received file of that name cannot merge into it and
  // takes report.0. "sub" is free, so it moves whole, yet its deep file is still listed. The 15 is
  // the length of "received report" and the 4 the length of "deep".
  fs::create_directories(Path("report"));
  Write("report/old.txt", "theirs");
  Write("in/report", "received report");
  Write("in/sub/dir/x.txt", "deep");
  std::vector<Delivery> delivered;
  std::string error;
  Receiving in;
  OpenAsReceiving("in", in);
  ASSERT_TRUE(DeliverAll(in, root_.string(), delivered, error)) << error;
  EXPECT_EQ(Read("report.0"), "received report");
  EXPECT_EQ(Read("report/old.txt"), "theirs");
  EXPECT_EQ(Read("sub/dir/x.txt"), "deep");
  std::vector<std::string> actual;
  for (const Delivery& delivery : delivered)
    actual.push_back(delivery.Actual + " " + std::to_string(delivery.Bytes));
  // Sorted so the comparison does not depend on the order in which entries are read.
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, (std::vector<std::string>{Path("report.0") + " 15", Path("sub/dir/x.txt") + " 4"}));
}

// A taken name's other names are NAME.0 to NAME.999: the last of them is
// still used, and past it the file stays where it arrived, with a message.
TEST_F(ReceivingDirectoryTest, TheLastFreeNameIsNameDot999) {
  // data.bin and data.bin.0 through data.bin.998 are taken, so data.bin.999 is the only free name
  // left.
  Write("data.bin", "mine");
  for (int number = 0; number < 999; ++number) Write("data.bin." + std::to_string(number), "");
  // The first pass fills data.bin.999, so on the second pass all thousand names are taken.
  for (bool lastTaken : {false, true}) {
    SCOPED_TRACE(lastTaken ? "NAME.999 taken too" : "NAME.999 free");
    // Written again on each pass, because the first pass moves the file out and removes "in".
    Write("in/data.bin", "received");
    std::vector<Delivery> delivered;
    std::string error;
    Receiving in;
    OpenAsReceiving("in", in);
    bool done = DeliverAll(in, root_.string(), delivered, error);
    if (!lastTaken) {
      ASSERT_TRUE(done) << error;
      EXPECT_EQ(Read("data.bin.999"), "received");
      ASSERT_EQ(delivered.size(), 1u);
      EXPECT_EQ(delivered[0].Actual, Path("data.bin.999"));
    } else {
      EXPECT_FALSE(done);
      EXPECT_NE(error.find("no free name for " + Path("data.bin")), std::string::npos) << error;
      // When no name is free, the file stays in the receiving directory where it arrived.
      EXPECT_EQ(Read("in/data.bin"), "received");
      EXPECT_FALSE(fs::exists(Path("data.bin.1000")));
    }
  }
}

// Resuming says nothing about the resume directory when there is none or
// it can be trusted: a notice only where one was left alone.
TEST_F(ReceivingDirectoryTest, AResumeSaysNothingWhenThereIsNothingToSay) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "a trusted resume directory" : "none");
    if (present) {
      fs::create_directory(Path(".DSZ-resume"));
      // owner_all is mode 0700, so the directory is not writable by group or others.
      fs::permissions(Path(".DSZ-resume"), fs::perms::owner_all);
      Write(".DSZ-resume/part.bin", "half");
    }
    Receiving receiving;
    std::string error;
    // Preset so the empty check below shows the call clears notice rather than leaving it as it
    // was.
    notice_ = "left over";
    ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, receiving, error, notice_)) << error;
    EXPECT_EQ(notice_, "");
    EXPECT_EQ(receiving.Path == Path(".DSZ-resume"), present);
  }
}

// got.txt is a symlink to target.txt. Delivery treats the link as a taken name and writes
// got.txt.0, so target.txt is never written through it.
TEST_F(ReceivingDirectoryTest, ALinkInTheWayIsNotFollowed) {
  Write("target.txt", "keep");
  fs::create_symlink(Path("target.txt"), Path("got.txt"));
  Write("in/got.txt", "received");
  std::vector<Delivery> delivered;
  std::string error;
  Receiving in;
  OpenAsReceiving("in", in);
  ASSERT_TRUE(DeliverAll(in, root_.string(), delivered, error)) << error;
  EXPECT_EQ(Read("target.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(Path("got.txt")));
  EXPECT_EQ(Read("got.txt.0"), "received");
}

TEST_F(ReceivingDirectoryTest, PartialFilesWaitInTheResumeDirectory) {
  Receiving receiving;
  std::string error;
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), false, receiving, error, notice_));
  // Nothing arrived, so KeepPartialFiles returns an empty path and removes the receiving
  // directory.
  EXPECT_EQ(KeepPartialFiles(receiving, root_.string()), "");  // nothing arrived: removed
  EXPECT_FALSE(fs::exists(receiving.Path));

  // A file whose header came but none of its data is nothing either (the
  // link ended at its first block).
  Receiving started;
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), false, started, error, notice_));
  std::ofstream(started.Path + "/started.bin") << "";
  EXPECT_EQ(KeepPartialFiles(started, root_.string()), "");
  EXPECT_FALSE(fs::exists(started.Path));
  EXPECT_FALSE(fs::exists(Path(".DSZ-resume")));

  // Resume is asked for, but no .DSZ-resume exists, so a new directory is made. Keeping its
  // non-empty file turns it into .DSZ-resume.
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, receiving, error, notice_));
  std::ofstream(receiving.Path + "/big.iso") << "half";
  EXPECT_EQ(KeepPartialFiles(receiving, root_.string()), Path(".DSZ-resume"));
  EXPECT_EQ(Read(".DSZ-resume/big.iso"), "half");

  // The next resumed download continues there, and a failure keeps it.
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, receiving, error, notice_));
  EXPECT_EQ(receiving.Path, Path(".DSZ-resume"));
  EXPECT_EQ(KeepPartialFiles(receiving, root_.string()), Path(".DSZ-resume"));

  // With the resume directory taken, another failure keeps its own.
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), false, receiving, error, notice_));
  std::ofstream(receiving.Path + "/other") << "x";
  EXPECT_EQ(KeepPartialFiles(receiving, root_.string()), receiving.Path);
}

// A resume directory someone else could have prepared is never used: the
// download starts afresh in a private directory of its own and the one
// found is left as it is.
struct DistrustCase {
  const char* Name;
  std::function<void(const fs::path& resume, const fs::path& outside)> Plant;
  const char* Why;
};

// Without this printer, gtest would print the struct as raw bytes in failure messages; this prints
// the case name instead.
void PrintTo(const DistrustCase& c, std::ostream* out) { *out << c.Name; }

class ResumeDistrustTest : public ReceivingDirectoryTest, public testing::WithParamInterface<DistrustCase> {};

// Every case starts from a 0700 .DSZ-resume and outside/victim.txt. After planting, the open must
// still succeed with a new, empty, 0700 directory owned by the effective user, and the notice must
// give the reason. The victim file must be unchanged.
TEST_P(ResumeDistrustTest, StartsAfreshAndSaysWhy) {
  const fs::path resume = root_ / ".DSZ-resume";
  const fs::path outside = root_ / "outside";
  fs::create_directories(resume);
  fs::permissions(resume, fs::perms::owner_all);
  Write("outside/victim.txt", "victim");
  GetParam().Plant(resume, outside);
  Receiving opened;
  std::string error;
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, opened, error, notice_)) << error;
  const std::string& receiving = opened.Path;
  EXPECT_NE(receiving, resume.string());
  EXPECT_NE(notice_.find(GetParam().Why), std::string::npos) << notice_;
  EXPECT_NE(notice_.find("left alone and the download starts afresh"), std::string::npos) << notice_;
  struct stat status;
  ASSERT_EQ(lstat(receiving.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u) << "a private directory";
  EXPECT_EQ(status.st_uid, geteuid());
  EXPECT_TRUE(fs::is_empty(receiving));
  EXPECT_EQ(Read("outside/victim.txt"), "victim");
}

// The hard-link case gives evil.txt a link count of 2, perms::all makes the directory mode 0777,
// and a subdirectory fails the plain-file rule just as a symlink does.
const DistrustCase DistrustCases[] = {
    {"APlantedSymlink",
     [](const fs::path& r, const fs::path& o) { fs::create_symlink(o / "victim.txt", r / "evil.txt"); },
     "evil.txt, which is not a plain file"},
    {"AForeignOwnedDirectory",
     [](const fs::path& r, const fs::path&) { ASSERT_EQ(chown(r.c_str(), 65534, 65534), 0); },
     "belongs to someone else"},
    {"AForeignOwnedFile",
     [](const fs::path& r, const fs::path&) {
       std::ofstream(r / "evil.txt") << "planted";
       ASSERT_EQ(chown((r / "evil.txt").c_str(), 65534, 65534), 0);
     },
     "evil.txt, which belongs to someone else"},
    {"AHardLinkToAFileOutside",
     [](const fs::path& r, const fs::path& o) { fs::create_hard_link(o / "victim.txt", r / "evil.txt"); },
     "evil.txt, which has other names"},
    {"ADirectoryOthersMayWrite",
     [](const fs::path& r, const fs::path&) { fs::permissions(r, fs::perms::all); },
     "may be written by others"},
    {"ASubdirectory", [](const fs::path& r, const fs::path&) { fs::create_directory(r / "sub"); },
     "sub, which is not a plain file"},
};

// Each instance is named by its case Name in test output.
INSTANTIATE_TEST_SUITE_P(Planted, ResumeDistrustTest, testing::ValuesIn(DistrustCases),
                         [](const testing::TestParamInfo<DistrustCase>& p) { return p.param.Name; });

// The counterpart of the distrust cases: a 0700 directory holding one plain file of the user's own
// is reused, and nothing is said.
TEST_F(ReceivingDirectoryTest, AResumeDirectoryOfTheUsersOwnPartialFilesIsUsed) {
  fs::create_directories(Path(".DSZ-resume"));
  fs::permissions(Path(".DSZ-resume"), fs::perms::owner_all);
  Write(".DSZ-resume/big.iso", "half");
  Receiving receiving;
  std::string error;
  ASSERT_TRUE(OpenReceivingDirectory(root_.string(), true, receiving, error, notice_));
  EXPECT_EQ(receiving.Path, Path(".DSZ-resume"));
  EXPECT_EQ(notice_, "");
}

// Another user who may write the download directory renames the receiving
// directory away and puts a link to somewhere else under its name: the
// files still leave the directory DSZ opened, and nothing is followed.
TEST_F(ReceivingDirectoryTest, AReceivingDirectorySwappedAfterOpeningIsStillTheOneUsed) {
  // Each pass opens a directory and writes got.txt in it. It then renames the directory to "moved"
  // and puts a link to outside under the old name. Delivery must still find the file through the
  // open descriptors: 8 is the length of "received". Keeping must leave the file in "moved".
  Write("outside/got.txt", "the victim's own");
  for (bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "delivered" : "kept after a failure");
    Receiving receiving;
    std::string error;
    ASSERT_TRUE(OpenReceivingDirectory(root_.string(), false, receiving, error, notice_)) << error;
    std::ofstream(receiving.Path + "/got.txt") << "received";
    fs::rename(receiving.Path, Path("moved"));
    fs::create_directory_symlink(Path("outside"), receiving.Path);
    if (ended) {
      std::vector<Delivery> delivered;
      ASSERT_TRUE(DeliverAll(receiving, root_.string(), delivered, error)) << error;
      EXPECT_EQ(Read("got.txt"), "received");
      ASSERT_EQ(delivered.size(), 1u);
      EXPECT_EQ(delivered[0].Bytes, 8);
    } else {
      EXPECT_EQ(KeepPartialFiles(receiving, root_.string()), receiving.Path);
      EXPECT_EQ(Read("moved/got.txt"), "received");
      EXPECT_FALSE(fs::exists(Path(".DSZ-resume")))
          << "the planted link was not taken for the resume directory";
    }
    EXPECT_EQ(Read("outside/got.txt"), "the victim's own");
    EXPECT_TRUE(fs::is_symlink(receiving.Path)) << "left as it was";
    // The link, "moved" and any delivered got.txt are removed so the second pass starts from the
    // same tree.
    fs::remove(receiving.Path);
    fs::remove_all(Path("moved"));
    fs::remove(Path("got.txt"));
  }
}

// A resume directory that is a mount point (a bind mount of a directory
// elsewhere, even on the same file system) is not the user's partial
// files. Needs root, to mount.
TEST_F(ReceivingDirectoryTest, AResumeDirectoryThatIsAMountIsNotTrusted) {
  fs::create_directories(Path(".DSZ-resume"));
  fs::permissions(Path(".DSZ-resume"), fs::perms::owner_all);
  Write("elsewhere/victim.txt", "victim");
  // elsewhere and victim.txt meet every other trust rule (0700, the user's own, one link), so only
  // the mount-point check can reject the directory.
  fs::permissions(Path("elsewhere"), fs::perms::owner_all);
  std::string mount = "mount --bind '" + Path("elsewhere") + "' '" + Path(".DSZ-resume") + "' 2>/dev/null";
  if (geteuid() != 0 || std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "cannot bind-mount here (needs root)";
  Receiving receiving;
  std::string error;
  bool opened = OpenReceivingDirectory(root_.string(), true, receiving, error, notice_);
  std::string path = receiving.Path;
  // Closed before unmounting, because an open descriptor inside the mount would keep it busy.
  CloseReceivingDirectory(receiving);
  std::system(("umount '" + Path(".DSZ-resume") + "'").c_str());
  // The assertions come after umount, so a failure does not leave the bind mount in place.
  ASSERT_TRUE(opened) << error;
  EXPECT_NE(path, Path(".DSZ-resume"));
  EXPECT_NE(notice_.find("lies on another file system than its parent"), std::string::npos) << notice_;
  EXPECT_EQ(Read("elsewhere/victim.txt"), "victim");
}

}  // namespace
