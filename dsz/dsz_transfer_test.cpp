// DSZ with the real lrzsz programs: the built command talks to a real rz or
// sz over a pair of pipes, as it would over a serial line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

struct PairResult {
  int SenderStatus;
  int ReceiverStatus;
  std::string SenderErrors;
  std::string ReceiverErrors;
};

class DszTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dsz-transfer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "send");
    fs::create_directories(root_ / "receive");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  void Write(const std::string& name, const std::string& contents) const {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(Path(name), std::ios::binary) << contents;
  }
  std::string Read(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Runs sender in send/ and receiver in receive/, each one's output the
  // other's input. Both are shell command texts.
  PairResult RunPair(const std::string& sender, const std::string& receiver) const {
    std::ofstream(Path("pair.sh"))
        << "cd '" << root_.string() << "' || exit 1\n"
        << "rm -f f1 f2 && mkfifo f1 f2 || exit 1\n"
        << "(cd send && exec timeout 60 " << sender << " <>../f1 >../f2 2>../send.err) & s=$!\n"
        << "(cd receive && exec timeout 60 " << receiver << " <../f2 >../f1 2>../receive.err) & r=$!\n"
        << "wait $s; echo $? > send.status; wait $r; echo $? > receive.status\n";
    std::system(("bash '" + Path("pair.sh") + "'").c_str());
    return {std::atoi(Read("send.status").c_str()), std::atoi(Read("receive.status").c_str()), Read("send.err"),
            Read("receive.err")};
  }

  // Runs a command alone; returns its status, its standard error in errors.
  int RunAlone(const std::string& command, std::string& errors) const {
    int status = std::system(("cd '" + root_.string() + "' && " + command + " 2>alone.err").c_str());
    errors = Read("alone.err");
    return WEXITSTATUS(status);
  }

  static std::string Dsz() { return std::string("'") + DSZ_BINARY + "'"; }

  static std::string AllBytes(int copies) {
    std::string bytes;
    for (int i = 0; i < copies; ++i)
      for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }

  fs::path root_;
};

TEST_F(DszTransferTest, AListFileSendsEveryFileWithItsNameWhole) {
  Write("one/a b'c.txt", "blank and quote");
  Write("two/-dash", AllBytes(3));
  Write("two/plain.bin", AllBytes(40));
  Write("send/FILES.LST", Path("one/a b'c.txt") + "\r\n" + Path("two/-dash") + "\r\n" + Path("two/plain.bin") + "\r\n");
  PairResult result = RunPair(Dsz() + " sz -r @FILES.LST", "rz");
  EXPECT_EQ(result.SenderStatus, 0) << result.SenderErrors;
  EXPECT_EQ(result.ReceiverStatus, 0) << result.ReceiverErrors;
  EXPECT_EQ(Read("receive/a b'c.txt"), "blank and quote");
  EXPECT_EQ(Read("receive/-dash"), AllBytes(3));
  EXPECT_EQ(Read("receive/plain.bin"), AllBytes(40));
}

TEST_F(DszTransferTest, AResumingSenderCannotOverwriteAnExistingFile) {
  // lrzsz's rz writes into an existing file when the sender asks to resume
  // (sz -r), even with -E; DSZ receives apart and moves the file out.
  Write("receive/report.txt", "my own report, longer than the one that comes");
  Write("send/report.txt", AllBytes(9));
  PairResult result = RunPair("sz -r report.txt", Dsz() + " rz -r");
  EXPECT_EQ(result.SenderStatus, 0) << result.SenderErrors;
  EXPECT_EQ(result.ReceiverStatus, 0) << result.ReceiverErrors;
  EXPECT_EQ(Read("receive/report.txt"), "my own report, longer than the one that comes");
  EXPECT_EQ(Read("receive/report.txt.0"), AllBytes(9));
  EXPECT_NE(result.ReceiverErrors.find("report.txt exists; the file received is ./report.txt.0"), std::string::npos)
      << result.ReceiverErrors;
  for (const auto& entry : fs::directory_iterator(root_ / "receive"))
    EXPECT_EQ(entry.path().filename().string().rfind(".DSZ", 0), std::string::npos) << entry.path();
}

TEST_F(DszTransferTest, YmodemBatchBothWays) {
  Write("send/x.bin", AllBytes(5));
  Write("send/y.bin", AllBytes(6));
  Write("send/list", "x.bin\r\ny.bin\r\n");
  PairResult result = RunPair(Dsz() + " sb -k @list", Dsz() + " rb");
  EXPECT_EQ(result.SenderStatus, 0) << result.SenderErrors;
  EXPECT_EQ(result.ReceiverStatus, 0) << result.ReceiverErrors;
  EXPECT_EQ(Read("receive/x.bin"), AllBytes(5));
  EXPECT_EQ(Read("receive/y.bin"), AllBytes(6));
}

TEST_F(DszTransferTest, XmodemReceivesIntoTheNamedFileWithoutReplacingIt) {
  Write("send/data.bin", AllBytes(2));  // a whole number of 128-byte blocks
  Write("receive/new.bin", "already here");
  PairResult result = RunPair(Dsz() + " sx -k data.bin", Dsz() + " rx -c new.bin");
  EXPECT_EQ(result.SenderStatus, 0) << result.SenderErrors;
  EXPECT_EQ(result.ReceiverStatus, 0) << result.ReceiverErrors;
  EXPECT_EQ(Read("receive/new.bin"), "already here");
  EXPECT_EQ(Read("receive/new.bin.0"), AllBytes(2));
}

TEST_F(DszTransferTest, AFailedDownloadWithNothingReceivedLeavesNoDirectoryBehind) {
  PairResult result = RunPair("true", Dsz() + " rz -r");
  EXPECT_NE(result.ReceiverStatus, 0);
  for (const auto& entry : fs::directory_iterator(root_ / "receive"))
    ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(DszTransferTest, UsageErrorsAndAMissingDriver) {
  struct Case {
    std::string Command;
    int Status;
    std::string Message;
  };
  Write("empty.lst", "");
  Write("two.lst", "/etc/hostname\r\n/etc/passwd\r\n");
  const Case cases[] = {
      {Dsz(), 2, "DSZ: no command given"},
      {Dsz() + " zz x", 2, "DSZ: unknown command \"zz\""},
      {Dsz() + " sz -r @missing.lst", 2, "DSZ: cannot read the list file missing.lst"},
      {Dsz() + " sz -r @empty.lst", 2, "DSZ: the list file empty.lst names no files"},
      {Dsz() + " sx @two.lst", 2, "DSZ: sx sends one file; the list names 2"},
      {Dsz() + " rx", 2, "DSZ: rx needs the name of the file to receive"},
      {Dsz() + " rx somewhere/", 2, "DSZ: rx needs the name of a file, not of a directory"},
      {"PATH=/nonexistent " + Dsz() + " sz /etc/hostname", 127, "DSZ: cannot start sz"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(RunAlone(c.Command, errors), c.Status) << c.Command;
    EXPECT_NE(errors.find(c.Message), std::string::npos) << c.Command << "\n" << errors;
    if (c.Status == 2) {
      EXPECT_NE(errors.find("Usage: DSZ"), std::string::npos) << c.Command;
    }
  }
}

}  // namespace
