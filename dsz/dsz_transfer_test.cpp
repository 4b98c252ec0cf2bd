// DSZ with the real lrzsz programs: the built command talks to a real rz or
// sz over a pair of pipes, as it would over a serial line.
#include <gtest/gtest.h>

#include "dsz/dsz_test_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct PairResult {
  int SenderStatus;
  int ReceiverStatus;
  std::string SenderErrors;
  std::string ReceiverErrors;
};

class DszTransferTest : public TemporaryTreeTest {
 protected:
  void SetUp() override {
    TemporaryTreeTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(root_ / "send");
    fs::create_directories(root_ / "receive");
  }

  // Runs sender in send/ and receiver in receive/, each one's output the
  // other's input. Both are shell command texts.
  PairResult RunPair(const std::string& sender, const std::string& receiver) const {
    RunPairScript(sender, receiver, "wait $s; echo $? > send.status; wait $r; echo $? > receive.status\n");
    return {std::atoi(Read("send.status").c_str()), std::atoi(Read("receive.status").c_str()),
            Read("send.err"), Read("receive.err")};
  }

  // Runs a command alone; returns its status, its standard error in errors.
  int RunAlone(const std::string& command, std::string& errors) const {
    int status = std::system(("cd '" + root_.string() + "' && " + command + " 2>alone.err").c_str());
    errors = Read("alone.err");
    return WEXITSTATUS(status);
  }

  static std::string Dsz() { return std::string("'") + DSZ_BINARY + "'"; }

  // Runs the sender in send/ and the receiver in receive/ as RunPair does,
  // but ends the sender once the receiver has ended; the receiver's status.
  int RunReceiverFirst(const std::string& sender, const std::string& receiver) const {
    RunPairScript(sender, receiver, "wait $r; echo $? > receive.status; kill $s 2>/dev/null; wait $s\n");
    return std::atoi(Read("receive.status").c_str());
  }

  // Runs the receiver (DSZ through the ssh link's stand-in, which writes
  // what crosses it to transcript) first; the sender starts once the
  // receiver's driver has spoken on the link (its ZRINIT, "B01"), as a user
  // starts sz after seeing rz's prompt, so that nothing of the sender's
  // meets DSZ's terminal before its line is raw. The receiver's status.
  int RunThroughLink(const std::string& sender, const std::string& receiver) const {
    std::ofstream(Path("link.sh"))
        << "cd '" << root_.string() << "' || exit 1\n"
        << "rm -f f1 f2 transcript && mkfifo f1 f2 || exit 1\n"
        << "exec 3<>f1 4<>f2\n"  // neither end's open waits for the other
        << "(cd receive && exec timeout 300 " << receiver
        << " <../f2 >../f1 2>../receive.err 3<&- 4<&-) & r=$!\n"
        << "while kill -0 $r 2>/dev/null && ! grep -qaF B01 transcript 2>/dev/null; do sleep 0.05; done\n"
        << "(cd send && exec timeout 300 " << sender << " <>../f1 >../f2 2>../send.err 3<&- 4<&-) & s=$!\n"
        << "exec 3<&- 4<&-\n"
        << "wait $r; echo $? > receive.status; kill $s 2>/dev/null; wait $s\n";
    std::system(("bash '" + Path("link.sh") + "'").c_str());
    return std::atoi(Read("receive.status").c_str());
  }

  // Starts the pair joined by two FIFOs, the sender as $s and the receiver
  // as $r, and waits for them as the ending says.
  void RunPairScript(const std::string& sender, const std::string& receiver, const char* ending) const {
    std::ofstream(Path("pair.sh")) << "cd '" << root_.string() << "' || exit 1\n"
                                   << "rm -f f1 f2 && mkfifo f1 f2 || exit 1\n"
                                   << "(cd send && exec timeout 300 " << sender
                                   << " <>../f1 >../f2 2>../send.err) & s=$!\n"
                                   << "(cd receive && exec timeout 300 " << receiver
                                   << " <../f2 >../f1 2>../receive.err) & r=$!\n"
                                   << ending;
    std::system(("bash '" + Path("pair.sh") + "'").c_str());
  }

  // The entries of receive/ DSZ made for itself.
  std::vector<std::string> DszEntries() const {
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(root_ / "receive"))
      if (entry.path().filename().string().rfind(".DSZ", 0) == 0)
        entries.push_back(entry.path().filename().string());
    return entries;
  }

  static std::string AllBytes(int copies) {
    std::string bytes;
    for (int i = 0; i < copies; ++i)
      for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }
};

TEST_F(DszTransferTest, AListFileSendsEveryFileWithItsNameWhole) {
  Write("one/a b'c.txt", "blank and quote");
  Write("two/-dash", AllBytes(3));
  Write("two/plain.bin", AllBytes(40));
  Write("send/FILES.LST",
        Path("one/a b'c.txt") + "\r\n" + Path("two/-dash") + "\r\n" + Path("two/plain.bin") + "\r\n");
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
  EXPECT_NE(result.ReceiverErrors.find("report.txt exists; the file received is ./report.txt.0"),
            std::string::npos)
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

TEST_F(DszTransferTest, TheVersionAndOptionsDszDoesNotKnow) {
  struct Case {
    std::string Words;
    int Status;
    std::string Output;
    std::string Errors;
  };
  const Case cases[] = {
      {"--version", 0, "DSZ (Porthaul) 6.0\n", ""},
      {"-V", 0, "DSZ (Porthaul) 6.0\n", ""},
      {"--frob", 2, "", "DSZ: unknown option --frob\nTry 'DSZ --help' for more information.\n"},
      {"rz -x", 2, "", "DSZ: unknown option -x for rz\nTry 'DSZ --help' for more information.\n"},
      {"rb -e", 2, "", "DSZ: unknown option -e for rb\nTry 'DSZ --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(RunAlone(Dsz() + " " + c.Words + " >alone.out", errors), c.Status) << c.Words;
    EXPECT_EQ(Read("alone.out"), c.Output) << c.Words;
    EXPECT_EQ(errors, c.Errors) << c.Words;
  }
}

TEST_F(DszTransferTest, HelpPrintsTheUsageOnStandardOutput) {
  std::string errors;
  EXPECT_EQ(RunAlone(Dsz() + " --help >help.out", errors), 0);
  EXPECT_EQ(Read("help.out").rfind("Usage: DSZ sz", 0), 0u) << Read("help.out");
  EXPECT_NE(Read("help.out").find("DSZLOG"), std::string::npos);
  EXPECT_EQ(errors, "");
}

TEST_F(DszTransferTest, DszlogGetsALineAFileAndIsOnlyEverAppendedTo) {
  Write("send/one.bin", AllBytes(4));
  Write("send/two.bin", AllBytes(1));
  Write("dsz.log", "an earlier line\n");
  std::string log = Path("dsz.log");
  PairResult result = RunPair("env DSZLOG='" + log + "' " + Dsz() + " sz one.bin two.bin", "rz");
  EXPECT_EQ(result.SenderStatus, 0) << result.SenderErrors;
  EXPECT_EQ(Read("receive/one.bin"), AllBytes(4));
  EXPECT_EQ(Read("receive/two.bin"), AllBytes(1));
  std::string lines = Read("dsz.log");
  EXPECT_EQ(lines.rfind("an earlier line\n", 0), 0u) << lines;
  EXPECT_NE(lines.find(" send Zmodem 1024 "), std::string::npos) << lines;
  EXPECT_NE(lines.find(" sent " + Path("send/one.bin") + "\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" send Zmodem 256 "), std::string::npos) << lines;
  EXPECT_NE(lines.find(" sent " + Path("send/two.bin") + "\n"), std::string::npos) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;

  // A log that cannot be written costs a warning, never the transfer.
  PairResult unwritable = RunPair("sz one.bin", "env DSZLOG=/nonexistent/dsz.log " + Dsz() + " rz");
  EXPECT_EQ(unwritable.ReceiverStatus, 0) << unwritable.ReceiverErrors;
  EXPECT_EQ(Read("receive/one.bin.0"), AllBytes(4));
  EXPECT_NE(unwritable.ReceiverErrors.find("DSZ: cannot write the log /nonexistent/dsz.log (DSZLOG)"),
            std::string::npos)
      << unwritable.ReceiverErrors;
}

// A resume directory another user prepared in a shared download directory
// is left alone: nothing outside the download directory is touched and the
// received file is the user's own.
TEST_F(DszTransferTest, AResumeDirectoryThatCannotBeTrustedIsLeftAlone) {
  struct Case {
    const char* Name;
    std::function<void(const fs::path& resume)> Plant;
    const char* Why;
  };
  const fs::path victim = root_ / "victim.txt";
  const Case cases[] = {
      {"a planted symlink", [&](const fs::path& r) { fs::create_symlink(victim, r / "evil.txt"); },
       "holds evil.txt, which is not a plain file"},
      {"a foreign-owned directory",
       [&](const fs::path& r) {
         std::ofstream(r / "evil.txt") << "planted";
         ASSERT_EQ(chown(r.c_str(), 65534, 65534), 0);
       },
       "belongs to someone else"},
      {"a foreign-owned file",
       [&](const fs::path& r) {
         std::ofstream(r / "evil.txt") << "planted";
         ASSERT_EQ(chown((r / "evil.txt").c_str(), 65534, 65534), 0);
       },
       "holds evil.txt, which belongs to someone else"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(root_ / "receive");
    fs::create_directories(root_ / "receive/.DSZ-resume");
    fs::permissions(root_ / "receive", fs::perms::all | fs::perms::sticky_bit);  // shared
    fs::permissions(root_ / "receive/.DSZ-resume", fs::perms::owner_all);
    Write("victim.txt", "the victim's own");
    Write("send/evil.txt", AllBytes(3));
    c.Plant(root_ / "receive/.DSZ-resume");
    PairResult result = RunPair("sz evil.txt", Dsz() + " rz -r");
    EXPECT_EQ(result.ReceiverStatus, 0) << result.ReceiverErrors;
    EXPECT_NE(result.ReceiverErrors.find(c.Why), std::string::npos) << result.ReceiverErrors;
    EXPECT_EQ(Read("victim.txt"), "the victim's own");
    EXPECT_EQ(Read("receive/evil.txt"), AllBytes(3));
    struct stat received;
    ASSERT_EQ(lstat(Path("receive/evil.txt").c_str(), &received), 0);
    EXPECT_TRUE(S_ISREG(received.st_mode));
    EXPECT_EQ(received.st_uid, geteuid());
    EXPECT_EQ(received.st_nlink, 1u);
    EXPECT_TRUE(fs::exists(fs::symlink_status(root_ / "receive/.DSZ-resume/evil.txt"))) << "left as it was";
  }
}

// A driver stuck before its protocol starts (sx opening a FIFO that took a
// listed file's place) ends when the terminal sends Ctrl-X five times.
TEST_F(DszTransferTest, FiveCtrlXEndADriverStuckOnAFifo) {
  ASSERT_EQ(mkfifo(Path("send/stuck").c_str(), 0600), 0);
  std::ofstream(Path("cancel.sh"))
      << "cd '" << root_.string() << "/send' || exit 1\n"
      << "{ sleep 0.3; printf '\\030\\030\\030\\030\\030'; sleep 6; } | {\n"
      << "  start=$(date +%s%N); timeout 20 " << Dsz() << " sx stuck >../cancel.out 2>../cancel.err\n"
      << "  echo $? >../cancel.status; echo $(( ($(date +%s%N) - start) / 1000000 )) >../cancel.ms; }\n";
  std::system(("bash '" + Path("cancel.sh") + "'").c_str());
  int status = std::atoi(Read("cancel.status").c_str());
  int ms = std::atoi(Read("cancel.ms").c_str());
  std::string errors = Read("cancel.err");
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 124) << "still running after 20 s";
  EXPECT_LT(ms, 6000) << "DSZ waited for the terminal's input to end\n" << errors;
  // DSZ's own figure, from the driver's start to its end: within 3 s.
  size_t in = errors.find(" bytes in ");
  ASSERT_NE(in, std::string::npos) << errors;
  EXPECT_LT(std::atof(errors.c_str() + in + 10), 3.0) << errors;
  EXPECT_NE(errors.find("DSZ: cancelled from this terminal (Ctrl-X)."), std::string::npos) << errors;
  EXPECT_NE(errors.find("stuck  0 bytes  failed: cancelled from this terminal"), std::string::npos) << errors;
}

// Ctrl-X five times against stand-in drivers: a driver that does not end
// by itself gets SIGTERM a second later, one that ignores that gets SIGKILL
// two seconds after. In a download whose far end sends raw Ymodem blocks a
// run of CAN followed by more data is data, not a cancel.
TEST_F(DszTransferTest, CtrlXFiveTimesEndsTheDriverUnlessTheRunIsBlockData) {
  struct Case {
    const char* Name;
    std::string Command;  // after DSZ
    std::string Driver;   // the stand-in's script
    std::string Input;    // from the terminal, as printf's format
    int Status;
    bool Cancelled;
    int MostMs;
  };
  const std::string fiveCan = "\\030\\030\\030\\030\\030";
  const Case cases[] = {
      // The status tells which step ended the driver; the time only that
      // DSZ did not wait for the terminal's input to end (8 s).
      {"a send", "sz x", "sleep 2; exit 5", fiveCan + "more", 128 + 15, true, 7000},
      {"a send whose driver ignores SIGTERM", "sz x", "trap '' TERM; exec sleep 10", fiveCan, 128 + 9, true,
       7000},
      {"a Ymodem download with the run inside a block", "rb", "sleep 2; exit 5", fiveCan + "more data", 5,
       false, 7000},
      // Five in a row, and only five: four are no cancel, nor is a run that
      // other bytes break; a run split over reads still is one.
      {"a send with four CAN", "sz x", "sleep 2; exit 5", "\\030\\030\\030\\030more", 5, false, 7000},
      {"a send with a CAN run broken by other bytes", "sz x", "sleep 2; exit 5",
       "\\030\\030x\\030\\030\\030 \\030\\030\\030\\030", 5, false, 7000},
      {"a send with five CAN over two reads", "sz x", "sleep 2; exit 5",
       "\\030\\030'; sleep 0.3; printf '\\030\\030\\030", 128 + 15, true, 7000},
      {"a Ymodem download cancelled CAN and BS", "rb", "sleep 2; exit 5",
       fiveCan + "\\010\\010\\010\\010\\010", 128 + 15, true, 7000},
      // lrzsz may end on fewer than five typed ones before the far end
      // answered: DSZ takes the rest of the run and reports the cancel.
      {"a send whose driver ends on the fourth CAN", "sz x", "head -c 4 >/dev/null; exit 1",
       "\\030\\030\\030\\030'; sleep 0.3; printf '\\030", 1, true, 7000},
  };
  fs::create_directories(root_ / "bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string driver = c.Command.substr(0, 2);
    std::ofstream(root_ / "bin" / driver) << "#!/bin/sh\n" << c.Driver << "\n";
    fs::permissions(root_ / "bin" / driver, fs::perms::owner_all);
    fs::remove(root_ / "in");
    std::ofstream(Path("cancel.sh"))
        << "cd '" << root_.string() << "/send' || exit 1\n"
        << "mkfifo ../in || exit 1\n"
        << "{ printf '" << c.Input << "'; sleep 8; } >../in & writer=$!\n"
        << "start=$(date +%s%N)\n"
        << "PATH='" << (root_ / "bin").string() << "':$PATH timeout 20 " << Dsz() << " " << c.Command
        << " <../in >/dev/null 2>../cancel.err\n"
        << "echo $? >../cancel.status; echo $(( ($(date +%s%N) - start) / 1000000 )) >../cancel.ms\n"
        << "kill $writer\n";
    std::system(("bash '" + Path("cancel.sh") + "'").c_str());
    std::string errors = Read("cancel.err");
    EXPECT_EQ(std::atoi(Read("cancel.status").c_str()), c.Status) << errors;
    EXPECT_LT(std::atoi(Read("cancel.ms").c_str()), c.MostMs) << errors;
    EXPECT_EQ(errors.find("cancelled from this terminal (Ctrl-X)") != std::string::npos, c.Cancelled)
        << errors;
  }
}

// Random bytes with ssh's escapes after line ends among them: "~." (ends
// the link), "~~" (becomes "~"), "~?" (swallowed), after CR and after LF.
std::string BytesWithTildes(const std::vector<std::string>& escapes) {
  std::mt19937 random(19);
  std::string bytes;
  for (int block = 0; block < 400; ++block) {
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(random() & 0xFF);
    bytes += escapes[static_cast<size_t>(block) % escapes.size()];
  }
  return bytes;
}

const std::string AnSshConnection = "SSH_CONNECTION='127.0.0.1 50000 127.0.0.1 22'";

// tmux drops the control characters these protocols are made of (CAN
// starts every Zmodem header) on their way in, and only Zmodem's sender
// copes with what it adds on their way out: inside it any other transfer
// ends at once with one line, before any driver starts and without leaving
// anything behind.
TEST_F(DszTransferTest, InsideTmuxATransferThatCannotPassEndsAtOnceWithOneLine) {
  if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is missing (Debian's tmux)";
  struct Case {
    std::string Command;
    std::string Line;
  };
  const std::string away = "'s control bytes; run Porthaul outside tmux.\n";
  const Case cases[] = {
      {"rz", "DSZ: tmux cannot carry Zmodem" + away},
      {"rb", "DSZ: tmux cannot carry Ymodem" + away},
      {"sx x.bin",
       "DSZ: tmux cannot carry Xmodem's control bytes; send with Zmodem, or run Porthaul outside tmux.\n"},
      {"sb -k x.bin",
       "DSZ: tmux cannot carry Ymodem's control bytes; send with Zmodem, or run Porthaul outside tmux.\n"}};
  Write("receive/x.bin", "to send");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    fs::remove(root_ / "result");
    fs::remove(root_ / "pane");
    // The tmux server is a private one; the command's time is DSZ's own.
    std::ofstream(Path("tmux.sh"))
        << "cd '" << root_.string() << "/receive' || exit 1\n"
        << "export TMUX_TMPDIR='" << root_.string() << "'\n"
        << "tmux -L dsz -f /dev/null new-session -d -x 80 -y 25 \"DSZLOG=../dsz.log sh -c '"
        << "start=\\$(date +%s%N); " << Dsz() << " " << c.Command
        << "; echo \\$? \\$(( (\\$(date +%s%N) - start) / 1000000 )) >../result; exec sleep 60'\" || exit 1\n"
        << "for i in $(seq 100); do [ -s ../result ] && break; sleep 0.1; done\n"
        << "tmux -L dsz capture-pane -p -J >../pane\n"
        << "tmux -L dsz kill-server\n";
    ASSERT_EQ(std::system(("bash '" + Path("tmux.sh") + "'").c_str()), 0) << Read("tmux.sh");
    std::string result = Read("result"), pane = Read("pane");
    ASSERT_FALSE(result.empty()) << "DSZ had not ended after 10 s\n" << pane;
    EXPECT_EQ(std::atoi(result.c_str()), 1) << result;
    EXPECT_LT(std::atoi(result.c_str() + result.find(' ')), 2000) << "ms: " << result;
    std::string read = pane;  // DSZ breaks a long line, indenting the rest
    for (size_t at; (at = read.find("\n     ")) != std::string::npos;) read.replace(at, 6, " ");
    EXPECT_NE(read.find(c.Line), std::string::npos) << pane;
    EXPECT_EQ(std::count(pane.begin(), pane.end(), ':'), 1) << "one line:\n" << pane;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(root_ / "receive"))
      entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"x.bin"}) << "nothing left behind";
    EXPECT_FALSE(fs::exists(root_ / "dsz.log"));
  }
}

// Whether rz is asked to escape control characters is decided from the
// terminal device: every pseudo-terminal escapes, whatever the
// environment says; a line that is none (a serial line, the console, here
// /dev/null) keeps full speed; -e and -u decide on any.
TEST_F(DszTransferTest, EscapingIsDecidedFromTheTerminalDevice) {
  struct Case {
    const char* Name;
    bool PseudoTerminal;
    std::string Environment;
    std::string Options;
    bool Escapes;
  };
  const Case cases[] = {
      {"a pseudo-terminal", true, "", "", true},
      {"a pseudo-terminal whose ssh variables su - took away", true, "env -u SSH_CONNECTION -u SSH_TTY", "",
       true},
      {"a pseudo-terminal with -u", true, "", "-u", false},
      {"no terminal", false, "", "", false},
      {"no terminal with ssh's variables", false, "env " + AnSshConnection, "", false},
      {"no terminal with -e", false, "", "-e", true},
  };
  fs::create_directories(root_ / "bin");
  std::ofstream(root_ / "bin/rz") << "#!/bin/sh\necho \"$@\" >'" << Path("arguments") << "'\n";
  fs::permissions(root_ / "bin/rz", fs::perms::owner_all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(Path("arguments"));
    std::string dsz =
        c.Environment + " PATH='" + (root_ / "bin").string() + "':$PATH " + Dsz() + " rz " + c.Options;
    std::string command = c.PseudoTerminal
                              ? "env " + std::string(SSH_LINK_STAND_IN) + " '" + Path("transcript") +
                                    "' sh -c \"" + dsz + "\" </dev/null >/dev/null"
                              : dsz + " </dev/null >/dev/null";
    std::string errors;
    RunAlone("cd receive && " + command, errors);
    std::string arguments = Read("arguments");
    ASSERT_FALSE(arguments.empty()) << errors << Read("transcript");
    EXPECT_EQ(arguments.find(" -e") != std::string::npos, c.Escapes) << arguments;
  }
}

// GNU screen's own Zmodem (catch mode) takes an upload: screen runs its
// rz in the window, which leaves the cursor wherever rz's reports ended.
// DSZ's file line and totals still start at column 1 of a row of their own,
// whole (not at column 61, broken inside a figure by the row's end).
TEST_F(DszTransferTest, UnderGnuScreensCatchModeTheTotalsStartAtColumnOne) {
  for (const char* program : {"/usr/bin/screen", "/usr/bin/script"})
    if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is missing (Debian's screen, util-linux)";
  Write("send/up.bin", AllBytes(800));
  // screen's rz leaves the cursor in the middle of a row, as its reports
  // may: quiet, after 60 columns of its own.
  std::ofstream(Path("receive.sh")) << "printf '%60s' 'screen rz:' >&2; exec rz -q -b -E\n";
  std::ofstream(Path("screenrc")) << "zmodem catch\nstartup_message off\nzmodem recvcmd \"!!! sh "
                                  << Path("receive.sh") << "\"\n";
  // screen asks for its rz command on its message line: Enter starts it.
  std::ofstream(Path("screen.sh"))
      << "cd '" << root_.string() << "' || exit 1\n"
      << "export SCREENDIR='" << root_.string()
      << "/sockets'; mkdir -m 700 sockets; mkfifo keys; exec 3<>keys\n"
      << "script -qfc \"stty cols 80 rows 24; cd receive && screen -c ../screenrc -S dsz sh -c '"
      << "TERM=xterm " << Dsz() << " sz ../send/up.bin; echo \\$? >../status; exec sleep 60'\" /dev/null"
      << " <keys >display 2>&1 & shown=$!\n"
      << "for i in $(seq 300); do grep -q '!!! sh' display && break; sleep 0.1; done\n"
      << "printf '\\r' >&3\n"
      << "for i in $(seq 300); do [ -s status ] && break; sleep 0.1; done\n"
      << "screen -S dsz -X hardcopy '" << Path("window") << "'\n"
      << "for i in $(seq 100); do [ -s window ] && break; sleep 0.1; done\n"
      << "screen -S dsz -X quit; wait $shown\n";
  std::system(("bash '" + Path("screen.sh") + "' >/dev/null 2>&1").c_str());
  std::string window = Read("window");
  ASSERT_EQ(Read("status"), "0\n") << window << Read("display");
  EXPECT_EQ(Read("receive/up.bin"), AllBytes(800));
  std::vector<std::string> rows;
  for (size_t at = 0; at < window.size(); at = window.find('\n', at) + 1)
    rows.push_back(window.substr(at, window.find('\n', at) - at));
  auto row = [&](const std::string& start) {
    for (const std::string& text : rows)
      if (text.find(start) != std::string::npos) return text;
    return std::string();
  };
  EXPECT_EQ(row("204800 bytes  sent").rfind("DSZ:   ../send/up.bin  204800 bytes  sent", 0), 0u) << window;
  EXPECT_EQ(row("file sent").rfind("DSZ: 1 of 1 file sent, 204800 bytes in ", 0), 0u) << window;
}

// A Zmodem download across a stand-in for an ssh link that treats what the
// user's side sends as ssh's client does. Over ssh rz asks the sender to
// escape every control character, so no line end reaches the link raw and
// the file arrives whole; without that the same bytes end the link or spoil
// the data, which shows the stand-in does what ssh does.
TEST_F(DszTransferTest, TildesAfterLineEndsCrossAnSshLinkWhole) {
  const std::vector<std::string> everyEscape = {"\r~.", "\n~~", "\r~?", "\n~.\r", "\r~~~", "\n~?~."};
  const std::vector<std::string> harmlessToTheLink = {"\n~~", "\r~?", "\r\n~~~"};
  struct Case {
    const char* Name;
    std::string Environment;  // of the program on the link
    std::string Options;      // of DSZ rz
    std::vector<std::string> Escapes;
    bool Whole;
    bool LinkEnds;
    std::string Says;  // in what DSZ wrote on the link
  };
  const Case cases[] = {
      {"over ssh, escaped without asking", AnSshConnection, "", everyEscape, true, false, "1 file received"},
      {"a pseudo-terminal without ssh's variables (su -) escapes too", "", "", everyEscape, true, false,
       "1 file received"},
      {"-e escapes on any link", "", "-e", everyEscape, true, false, "1 file received"},
      {"-u over ssh: \"~.\" ends the link", AnSshConnection, "-u", everyEscape, false, true, ""},
      {"-u over ssh: \"~~\" and \"~?\" spoil the data", AnSshConnection, "-u", harmlessToTheLink, false,
       false,
       "the transfer broke off on a pseudo-terminal without escaping: if the line runs over ssh, \"~\" after a line "
       "end is ssh's escape character and cuts a transfer short; reconnect with ssh -e none, or receive without -u, "
       "and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(root_ / "receive");
    fs::create_directories(root_ / "receive");
    Write("send/tilde.bin", BytesWithTildes(c.Escapes));
    int status = RunThroughLink("sz -vv tilde.bin", "env " + c.Environment + " '" + SSH_LINK_STAND_IN +
                                                        "' ../transcript " + Dsz() + " rz " + c.Options);
    std::string transcript = Read("transcript"), link = Read("receive.err");
    EXPECT_EQ(Read("receive/tilde.bin") == Read("send/tilde.bin"), c.Whole) << transcript << link;
    if (c.Whole || c.LinkEnds) {
      EXPECT_EQ(status, c.Whole ? 0 : 255) << transcript << link;
    } else {
      EXPECT_NE(status, 0) << transcript << link;
    }
    EXPECT_EQ(link.find("~. ends the link") != std::string::npos, c.LinkEnds) << link;
    // COLUMNS is the stand-in's terminal's width: 80; the lines read on
    // (each of DSZ's rows starts by clearing it).
    std::string words, rows = transcript;
    for (size_t at; (at = rows.find("\x1b[K")) != std::string::npos;) rows.erase(at, 3);
    for (char ch : rows) {
      if (ch == '\r' || ch == '\n') ch = ' ';
      if (ch != ' ' || (!words.empty() && words.back() != ' ')) words += ch;
    }
    // Spoilt data makes rz give up, or sz cancel first (five CAN, which
    // DSZ cannot tell from Ctrl-X here): only a transfer that broke off
    // blames ssh's escape character.
    bool cancelled = words.find("failed: cancelled from this terminal") != std::string::npos;
    EXPECT_NE(words.find(cancelled ? "DSZ: cancelled from this terminal" : c.Says), std::string::npos)
        << transcript;
    // What arrived is kept to resume, never an empty private directory.
    for (const std::string& entry : DszEntries()) {
      EXPECT_EQ(entry, ".DSZ-resume") << transcript;
      EXPECT_FALSE(fs::is_empty(root_ / "receive" / entry)) << entry;
    }
  }
}

// The same across a real ssh link: a private sshd on 127.0.0.1 with its own
// configuration and keys, run as the current user, and ssh's client with
// its default escape character and a terminal for the session.
class SshLinkTest : public DszTransferTest {
 protected:
  void SetUp() override {
    DszTransferTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* program : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"})
      if (access(program, X_OK) != 0)
        GTEST_SKIP() << program << " is missing (Debian's openssh-server and openssh-client)";
    // sshd run by root separates its privileges into /run/sshd, which
    // Debian's openssh-server has made at boot (tmpfiles.d).
    if (geteuid() == 0 && !fs::exists("/run/sshd")) {
      std::error_code ignored;
      fs::create_directories("/run/sshd", ignored);
    }
    port_ = FreePort();
    fs::create_directories(root_ / "ssh");
    std::string ssh = (root_ / "ssh").string();
    std::ofstream(root_ / "ssh/sshd_config")
        << "ListenAddress 127.0.0.1\nPort " << port_ << "\nHostKey " << ssh << "/host_key\n"
        << "AuthorizedKeysFile " << ssh << "/user_key.pub\nPidFile " << ssh << "/sshd.pid\n"
        << "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
        << "KbdInteractiveAuthentication no\nPermitUserEnvironment no\n";
    std::string start = "cd '" + ssh +
                        "' && ssh-keygen -q -t ed25519 -N '' -f host_key && "
                        "ssh-keygen -q -t ed25519 -N '' -f user_key && "
                        "{ /usr/sbin/sshd -D -e -f '" +
                        ssh + "/sshd_config' 2>sshd.log & echo $! >sshd.daemon; }";
    if (std::system(start.c_str()) != 0) GTEST_SKIP() << "cannot make the keys for a private sshd";
    sshd_ = std::atoi(Read("ssh/sshd.daemon").c_str());
    if (!Listening()) GTEST_SKIP() << "a private sshd on 127.0.0.1 did not start: " << Read("ssh/sshd.log");
  }
  // sshd takes its pid file away as it ends: the tree goes after that.
  void TearDown() override {
    if (sshd_ > 0 && kill(sshd_, SIGTERM) == 0) {
      for (int tries = 0; tries < 50 && fs::exists(root_ / "ssh/sshd.pid"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    DszTransferTest::TearDown();
  }

  static int FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
    close(probe);
    return port;
  }

  // Waits up to 10 s for sshd to take connections.
  bool Listening() const {
    for (int tries = 0; tries < 100; ++tries) {
      int probe = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port_));
      bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(probe);
      if (connected) return true;
      if (kill(sshd_, 0) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // ssh's client as a user runs it, its configuration files left out: the
  // escape character is "~"; -tt gives the session a terminal.
  std::string Ssh(const std::string& command) const {
    std::string ssh = (root_ / "ssh").string();
    return "ssh -F /dev/null -tt -i '" + ssh + "/user_key' -p " + std::to_string(port_) +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR"
           " 127.0.0.1 \"" +
           command + "\"";
  }

  int port_ = 0;
  int sshd_ = -1;
};

TEST_F(SshLinkTest, AZmodemDownloadCrossesARealSshLinkWhole) {
  struct Case {
    const char* Name;
    std::string Options;
    bool Whole;
  };
  const Case cases[] = {
      {"rz over ssh asks for every control character escaped", "", true},
      {"with -u the link ends at the first \"~.\"", "-u", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(root_ / "receive");
    fs::create_directories(root_ / "receive");
    Write("send/tilde.bin", BytesWithTildes({"\r~.", "\n~~", "\r~?", "\n~."}));
    // The pipe to the sender stays open after it ended, so that ssh can
    // still hand over DSZ's summary. The sender starts once rz has spoken
    // through the link (its ZRINIT, "B01"), as a user starts sz after rz's
    // prompt: nothing of the sender's meets DSZ's terminal before its line
    // is raw, however slow the machine.
    std::ofstream(Path("ssh.sh"))
        << "cd '" << root_.string() << "' || exit 1\n"
        << "rm -f f1 f2 transcript && mkfifo f1 f2 || exit 1\n"
        << "exec 3<>f1 4<>f2\n"
        << "(timeout 300 "
        << Ssh("cd '" + (root_ / "receive").string() + "' && exec " + Dsz() + " rz " + c.Options)
        << " <f2 2>ssh.err 4<&- | tee transcript >f1 4<&-; echo ${PIPESTATUS[0]} > ssh.status) 4<&- & r=$!\n"
        << "while kill -0 $r 2>/dev/null && ! grep -qaF B01 transcript 2>/dev/null; do sleep 0.05; done\n"
        << "(cd send && exec timeout 300 sz -vv tilde.bin <../f1 >../f2 2>../send.err 4<&-) & s=$!\n"
        << "exec 4<&-\n"
        << "wait $r; kill $s 2>/dev/null; wait $s\n";
    std::system(("bash '" + Path("ssh.sh") + "'").c_str());
    std::string transcript = Read("transcript");
    int status = std::atoi(Read("ssh.status").c_str());
    EXPECT_EQ(Read("receive/tilde.bin") == Read("send/tilde.bin"), c.Whole) << transcript << Read("ssh.err");
    EXPECT_EQ(status, c.Whole ? 0 : 255) << transcript << Read("ssh.err");
    if (c.Whole) {
      EXPECT_NE(transcript.find("DSZ: 1 file received, " + std::to_string(Read("send/tilde.bin").size()) +
                                " bytes in "),
                std::string::npos)
          << transcript;
    }
    for (const std::string& entry : DszEntries()) {
      EXPECT_EQ(entry, ".DSZ-resume") << transcript;
      EXPECT_FALSE(fs::is_empty(root_ / "receive" / entry)) << entry;
    }
  }
}

// After `su -` on an ssh login ssh's variables are gone, but the session's
// terminal is still a pseudo-terminal: DSZ run as another user there (a
// copy of it that user may run) still has the sender escape every control
// character, and a file full of ssh's escapes after line ends arrives whole
// with the link intact.
TEST_F(SshLinkTest, AfterSuTheDownloadIsStillEscaped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to log in over ssh and su to another user (nobody)";
  if (std::system("su - nobody -s /bin/sh -c true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "su - nobody fails here";
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(root_ / "bin");
  fs::copy_file(DSZ_BINARY, root_ / "bin/DSZ");
  fs::permissions(root_ / "receive", fs::perms::all);
  Write("send/tilde.bin", BytesWithTildes({"\n~~", "\r~?", "\r~."}));
  std::string dsz =
      "cd '" + (root_ / "receive").string() + "' && exec '" + (root_ / "bin/DSZ").string() + "' rz";
  std::ofstream(Path("ssh.sh"))
      << "cd '" << root_.string() << "' || exit 1\n"
      << "rm -f f1 f2 && mkfifo f1 f2 || exit 1\n"
      << "exec 3<>f1\n"
      << "(cd send && exec timeout 60 sz -vv tilde.bin <../f1 >../f2 2>../send.err) & s=$!\n"
      << "timeout 60 " << Ssh("exec su - nobody -s /bin/sh -c \\\"" + dsz + "\\\"")
      << " <f2 2>ssh.err | tee transcript >f1\n"
      << "echo ${PIPESTATUS[0]} > ssh.status; kill $s 2>/dev/null; wait $s\n";
  std::system(("bash '" + Path("ssh.sh") + "'").c_str());
  std::string transcript = Read("transcript");
  EXPECT_EQ(std::atoi(Read("ssh.status").c_str()), 0) << transcript << Read("ssh.err");
  EXPECT_TRUE(Read("receive/tilde.bin") == Read("send/tilde.bin")) << transcript << Read("ssh.err");
  EXPECT_NE(transcript.find("DSZ: 1 file received, " + std::to_string(Read("send/tilde.bin").size()) +
                            " bytes in "),
            std::string::npos)
      << transcript;
  struct stat received {};
  ASSERT_EQ(stat(Path("receive/tilde.bin").c_str(), &received), 0);
  EXPECT_EQ(received.st_uid, 65534u) << "received as the user su made";
}

// The far end names the files: names made to move the cursor, clear the
// screen, set the window title, forge DSZ's own lines or reach a terminal
// that is not UTF-8 with bytes beyond ASCII. Through real sz, DSZ's
// terminal gets none of it, in either kind of locale, and the log a line a
// file; the files arrive under their names.
TEST_F(DszTransferTest, TheFarEndsNamesReachTheTerminalAndTheLogHarmlessly) {
  const std::string names[] = {"\x1b]0;title\x07.txt",
                               "\x1b[2Jclear",
                               "c1\xc2\x9b"
                               "31mred",
                               "a\nDSZ: 9 files received, 0 bytes",
                               "cr\rback",
                               "hi\xe9\xff",
                               "caf\xc3\xa9",
                               "x\nReceiving: forged"};
  const size_t files = std::size(names);
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    bool utf8 = std::string(locale) == "C.UTF-8";
    fs::remove_all(root_ / "receive");
    fs::create_directories(root_ / "receive");
    fs::remove_all(root_ / "send");
    fs::create_directories(root_ / "send");
    for (const std::string& name : names) Write("send/" + name, "from " + name);
    fs::remove(Path("dsz.log"));
    // Wide enough that no line is broken (the terminal's width is not the point here).
    PairResult result = RunPair("sz *", "env COLUMNS=1000 LANG=" + std::string(locale) + " LC_ALL=" + locale +
                                            " DSZLOG='" + Path("dsz.log") + "' " + Dsz() + " rz");
    EXPECT_EQ(result.SenderStatus, 0) << result.SenderErrors;
    ASSERT_EQ(result.ReceiverStatus, 0) << result.ReceiverErrors;
    for (const std::string& name : names) EXPECT_EQ(Read("receive/" + name), "from " + name);

    const std::string& shown = result.ReceiverErrors;
    for (char c : shown) {
      unsigned char byte = static_cast<unsigned char>(c);
      ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "control byte " << int(byte) << " in\n"
                                                                  << shown;
      ASSERT_TRUE(utf8 || byte < 0x80) << "byte " << int(byte) << " beyond ASCII in\n" << shown;
    }
    EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos) << shown;
    size_t lines = 0, fileLines = 0, totals = 0;
    for (size_t at = 0; at < shown.size(); at = shown.find('\n', at) + 1) {
      std::string line = shown.substr(at, shown.find('\n', at) - at);
      ++lines;
      EXPECT_EQ(line.rfind("DSZ: ", 0), 0u) << line;
      if (line.rfind("DSZ:   ", 0) == 0) ++fileLines;
      if (line.size() > 5 && line[5] >= '0' && line[5] <= '9') ++totals;
    }
    EXPECT_EQ(totals, 1u) << "a forged line\n" << shown;
    EXPECT_EQ(fileLines, files) << shown;
    EXPECT_EQ(lines, files + 2) << "the announcement, a line a file, the totals\n" << shown;
    EXPECT_NE(shown.find("DSZ: " + std::to_string(files) + " files received, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(utf8 ? "DSZ:   caf\xc3\xa9  " : "DSZ:   caf?  "), std::string::npos) << shown;

    std::string log = Read("dsz.log");
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), files) << log;
    for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1)
      EXPECT_EQ(log.substr(at + 19, 16), " receive Zmodem ") << log;
    EXPECT_NE(log.find("/a\\x0ADSZ: 9 files received, 0 bytes\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  }
}

// A hostile far end (a stand-in Zmodem sender that says what it likes):
// names holding CR that forge lrzsz's lines, escapes and huge figures; a
// file shorter than it announced; a path; silence in the middle of a file.
// What DSZ lists is what arrived in the directory, said safely; a silent far
// end is ended once the (shortened) limit passed, its part kept to resume.
TEST_F(DszTransferTest, AHostileSenderGetsNoWordOfItsOwnAcross) {
  const std::string forged =
      "x\rrz: cannot open \x1b]2;PWNT\x07: \x1b[2J\rBytes received: 9223372036854775807/ "
      "9223372036854775807 BPS:9223372036854775807\rReceiving: phantom";
  struct Case {
    const char* Name;
    std::string FarName;
    std::string Sender;  // announced, sent[, silent after]
    int Status;
    std::string Line;  // the file's line, after "DSZ:   "
    std::string Totals;
    std::string Kept;  // the path of what arrived below receive/
    std::string Says;
  };
  const Case cases[] = {
      {"CR names forging lrzsz's lines", forged, "100 100", 0,
       "x?rz: cannot open ?]2;PWNT?: ?[2J?Bytes received: ", "DSZ: 1 file received, 100 bytes", forged, ""},
      {"a file shorter than announced", "short.txt", "20000 10240", 0,
       "short.txt  10240 of 20000 bytes  received", "DSZ: 1 file received, 10240 bytes", "short.txt", ""},
      {"a file longer than announced", "long.txt", "100 3000", 0, "long.txt  3000 of 100 bytes  received",
       "DSZ: 1 file received, 3000 bytes", "long.txt", ""},
      {"a path is the one file it names", "sub/dir/x.txt", "3000 3000", 0,
       "sub/dir/x.txt  3000 bytes  received", "DSZ: 1 file received, 3000 bytes", "sub/dir/x.txt", ""},
      {"silence in the middle of a file", "silent.bin", "20000 20000 4096", 128 + 15,
       "silent.bin  4096 of 20000 bytes  failed: the transfer broke off", "DSZ: 0 files received, 0 bytes",
       ".DSZ-resume/silent.bin",
       "DSZ: the far end was silent for 1 s in the middle of the transfer: DSZ ended it.\n"
       "DSZ: rz was ended by signal 15 (Terminated), sent by DSZ.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(root_ / "receive");
    fs::create_directories(root_ / "receive");
    fs::remove(Path("dsz.log"));
    std::string name = c.FarName;
    for (size_t at = 0; (at = name.find('\'', at)) != std::string::npos; at += 4)
      name.replace(at, 1, "'\\''");
    int status = RunReceiverFirst(
        std::string(HOSTILE_SENDER_STAND_IN) + " $'" + name + "' " + c.Sender,
        "env COLUMNS=1000 DSZ_TEST_SILENCE_MS=1000 DSZLOG='" + Path("dsz.log") + "' " + Dsz() + " rz");
    std::string shown = Read("receive.err");
    EXPECT_EQ(status, c.Status) << shown;
    for (char ch : shown) {
      unsigned char byte = static_cast<unsigned char>(ch);
      ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "control byte " << int(byte) << " in\n"
                                                                  << shown;
    }
    EXPECT_NE(shown.find("\nDSZ:   " + c.Line), std::string::npos) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'),
              3 + std::count(c.Says.begin(), c.Says.end(), '\n') + (c.Kept.rfind(".DSZ", 0) == 0 ? 1 : 0))
        << "the announcement, one file, the totals\n"
        << shown;
    EXPECT_NE(shown.find(c.Totals), std::string::npos) << shown;
    EXPECT_EQ(shown.find("9223372036854775807 bytes"), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.Says), std::string::npos) << shown;
    EXPECT_TRUE(fs::exists(root_ / "receive" / c.Kept)) << c.Kept;
    std::string log = Read("dsz.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

// A download onto a full file system (a 64 KiB tmpfs, mounted as root):
// DSZ names the full file system from the file system itself, blames
// neither ssh nor a cancel, and lists no file the driver's words name.
TEST_F(DszTransferTest, AFullDiskIsNamedAsWhatItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small tmpfs";
  fs::create_directories(root_ / "receive/small");
  std::string small = (root_ / "receive/small").string();
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  std::mt19937 random(7);
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(random() & 0xFF);
  Write("send/big.bin", bytes);
  int status = RunReceiverFirst("sz -vv big.bin", "env -C small " + Dsz() + " rz");
  std::string shown = Read("receive.err");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(small)) left.push_back(entry.path().string());
  std::system(("umount '" + small + "'").c_str());
  EXPECT_NE(status, 0) << shown;
  EXPECT_NE(shown.find("DSZ: the file system of " + small + " is full."), std::string::npos) << shown;
  EXPECT_EQ(shown.find("ssh"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("cancelled"), std::string::npos) << shown;
  size_t files = 0;
  for (const std::string& path : left)
    if (fs::path(path).filename() == "big.bin") ++files;
  EXPECT_EQ(shown.find("DSZ:   big.bin") != std::string::npos, files == 1) << shown;
}

// DSZLOG naming anything but a regular file (a FIFO nobody reads, a
// terminal, a directory, a link) costs a warning, never the transfer, and
// DSZ does not wait for it.
TEST_F(DszTransferTest, ALogThatIsNoRegularFileIsRefusedWithAWarning) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directories(Path("directory"));
  Write("target.log", "");
  fs::create_symlink(Path("target.log"), Path("link.log"));
  const std::pair<std::string, const char*> cases[] = {
      {Path("fifo"), "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
      {Path("directory"), "Is a directory"},
      {Path("link.log"), "it is a symbolic link"},
  };
  Write("send/one.bin", AllBytes(2));
  for (const auto& [log, why] : cases) {
    SCOPED_TRACE(log);
    fs::remove_all(root_ / "receive");
    fs::create_directories(root_ / "receive");
    // Wide enough that no line is broken (the terminal's width is not the point here).
    PairResult result = RunPair("sz one.bin", "env COLUMNS=1000 DSZLOG='" + log + "' " + Dsz() + " rz");
    EXPECT_EQ(result.ReceiverStatus, 0) << result.ReceiverErrors;
    EXPECT_EQ(Read("receive/one.bin"), AllBytes(2));
    EXPECT_NE(result.ReceiverErrors.find("DSZ: cannot write the log " + log + " (DSZLOG): " + why),
              std::string::npos)
        << result.ReceiverErrors;
    EXPECT_NE(result.ReceiverErrors.find("DSZ: 1 file received"), std::string::npos) << result.ReceiverErrors;
  }
  EXPECT_EQ(Read("target.log"), "");
}

// Another user who may write the download directory (no sticky bit) swaps
// DSZ's receiving directories for links to a directory of root's, again
// and again, while root receives with real lrzsz
// (fresh private directories and a trusted .DSZ-resume in turn): the
// file of root's of the same name in that directory is never touched.
TEST_F(DszTransferTest, AnotherUserSwappingTheReceivingDirectoryCannotAimTheDownload) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the other user (nobody) with setpriv";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv (util-linux) is missing";
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(root_ / "shared");
  fs::permissions(root_ / "shared", fs::perms::all);  // anyone may write, no sticky bit
  Write("victim/evil.txt", "the victim's own");
  Write("send/evil.txt", AllBytes(400));
  // Renames every receiving directory away as soon as it shows and puts a
  // link to the victim's directory in its place, until told to stop; notes
  // its first swap in "swapped".
  std::ofstream(Path("attack.pl"))
      << "chdir '" << (root_ / "shared").string() << "' or die;\n"
      << "my $n = 0;\n"
      << "until (-e 'stop') {\n"
      << "  opendir(my $d, '.') or die;\n"
      << "  for my $name (grep { /^\\.DSZ-/ && !-l $_ && -d _ } readdir $d) {\n"
      << "    $n++; rename($name, \"moved.$n\") and symlink('../victim', $name);\n"
      << "    if ($n == 1) { open(my $s, '>', 'swapped'); close $s; }\n"
      << "  }\n"
      << "  closedir $d;\n"
      << "}\n"
      << "open(my $count, '>', 'swaps.count') or die; print $count \"$n\\n\";\n";
  // Receives again and again (fresh private directories and a trusted
  // resume in turn) until the attacker has swapped a directory, at least
  // six runs have been made and one of them received: counted in runs, not
  // in seconds, so a busy machine only makes it slower.
  std::ofstream(Path("race.sh"))
      << "cd '" << root_.string() << "' || exit 1\n"
      << "setpriv --reuid=65534 --regid=65534 --clear-groups perl attack.pl & attacker=$!\n"
      << "runs=0; received=0\n"
      << "while ((runs < 6 || received == 0)) || [ ! -e shared/swapped ]; do\n"
      << "  ((runs >= 200)) && break\n"
      << "  runs=$((runs + 1)); resume=\n"
      << "  if ((runs % 2 == 0)); then\n"  // a trusted resume directory of root's own, half received
      << "    rm -rf shared/.DSZ-resume prepared; mkdir -m 700 prepared && head -c 1000 send/evil.txt >prepared/evil.txt\n"
      << "    mv -T prepared shared/.DSZ-resume\n"
      << "    resume=-r\n"
      << "  fi\n"
      << "  rm -f f1 f2; mkfifo f1 f2\n"
      << "  (cd send && exec timeout 60 sz -r evil.txt <>../f1 >../f2 2>/dev/null) & sender=$!\n"
      << "  (cd shared && exec timeout 60 " << Dsz()
      << " rz $resume <../f2 >../f1 2>>../race.err) && received=$((received + 1))\n"
      << "  wait $sender\n"
      << "done\n"
      << "touch shared/stop; wait $attacker\n"
      << "echo $runs $received >runs\n";
  std::system(("bash '" + Path("race.sh") + "'").c_str());
  int runs = 0, received = 0;
  std::sscanf(Read("runs").c_str(), "%d %d", &runs, &received);
  EXPECT_GT(std::atoi(Read("shared/swaps.count").c_str()), 0) << "the other user swapped nothing";
  EXPECT_GT(runs, 2) << Read("race.err");
  EXPECT_GT(received, 0) << Read("race.err");
  EXPECT_TRUE(Read("victim/evil.txt") == "the victim's own")
      << "the victim's file was written (" << runs << " runs)";
  for (const auto& entry : fs::directory_iterator(root_ / "victim"))
    EXPECT_EQ(entry.path().filename(), "evil.txt") << "written into the victim's directory";
  struct stat victim;
  ASSERT_EQ(stat(Path("victim/evil.txt").c_str(), &victim), 0);
  EXPECT_EQ(victim.st_nlink, 1u);
}

}  // namespace
