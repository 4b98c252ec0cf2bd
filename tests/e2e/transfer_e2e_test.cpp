// Transfers end to end with the real lrzsz: the built program in a
// pseudo-terminal runs the default templates through /bin/sh and the DSZ
// command next to it; the harness hands the terminal to a real rz or sz as
// the far end of the line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/program_file.h"
#include "tests/e2e/pty_harness.h"
#include "tests/support/short_temp.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;          // ms: generous, for loaded machines
constexpr int TransferWait = 60000;  // ms: a whole protocol session

std::string Bytes(int copies, int seed) {
  std::string bytes;
  for (int i = 0; i < copies; ++i)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>((b * 7 + i + seed) & 0xFF);
  return bytes;
}

void Settle(PtySession& session) { WaitForQuiet(session, 150, Wait); }

int RowHolding(const PtySession& session, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (RowText(session, row).find(text) != std::string::npos) return row;
  return 0;
}

// root/home (where the program starts) holds "a b'c.txt" and b.bin;
// root/two holds x.bin; root/far is the far end's directory.
struct Tree {
  fs::path Root, Home, Two, Far;
  Tree() {
    Root = fs::canonical(ShortTemporaryRoot()) / ("ph-transfer-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Two = Root / "two";
    Far = Root / "far";
    for (const fs::path& directory : {Home, Two, Far}) fs::create_directories(directory);
    std::ofstream(Home / "a b'c.txt", std::ios::binary) << Bytes(3, 1);
    std::ofstream(Home / "b.bin", std::ios::binary) << Bytes(2, 2);
    std::ofstream(Two / "x.bin", std::ios::binary) << Bytes(70, 3);
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

// Everything on the normal screen so far, the lines scrolled off first,
// read on as one text: a row that fills the width goes on in the next as
// it is (the terminal wrapped it, or DSZ broke a long word there) unless
// the next one is indented; an indentation, or the start of a row after one
// that does not fill the width, reads as one blank (DSZ broke its line
// between words there).
std::string Transcript(const PtySession& session) {
  std::vector<std::string> rows = ScrolledLines(session);
  for (int row = 1; row <= 25; ++row) rows.push_back(RowText(session, row));
  std::string text;
  bool full = true;
  for (const std::string& row : rows) {
    size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    bool readsOn = full && first == 0;
    std::string kept = row.substr(readsOn ? 0 : first, row.find_last_not_of(' ') + 1 - (readsOn ? 0 : first));
    text += (readsOn ? "" : " ") + kept;
    full = row.back() != ' ';
  }
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

SessionHandle StartIn(const Tree& tree, const std::string& keys) {
  SessionOptions options;
  options.Arguments = {keys};
  options.Environment["COMSPEC"] = std::nullopt;  // the platform's /bin/sh
  options.Environment["DSZLOG"] = (tree.Root / "dsz.log").string();
  options.WorkingDirectory = tree.Home.string();
  return StartSession(options);
}

// After the far end has finished: the end stamp, a key, status 0.
void ExpectEndStampAndCleanExit(PtySession& session) {
  ASSERT_TRUE(WaitForText(session, "End: ", TransferWait)) << ScreenText(session);
  EXPECT_TRUE(WaitForText(session, "press a key...", Wait)) << ScreenText(session);
  EXPECT_EQ(ScreenText(session).find("Transfer program ended"), std::string::npos) << ScreenText(session);
  int stamp = RowHolding(session, "End: ");
  ASSERT_GT(stamp, 0);
  EXPECT_TRUE(CellAt(session, 1, stamp).Blink);
  EXPECT_EQ(RowText(session, stamp).rfind("End: ", 0), 0u) << "at column 1";
  SendBytes(session, " ");
  ProgramEnd end = WaitForExit(session, Wait);
  EXPECT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
}

SessionOptions DszAlone(const fs::path& directory, const std::vector<std::string>& arguments) {
  SessionOptions options;
  options.Program = std::string(PORTHAUL_BUILD_DIRECTORY) + "/DSZ";
  options.Arguments = arguments;
  options.WorkingDirectory = directory.string();
  return options;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The figure after text in transcript; -1 when text is not there.
double FigureAfter(const std::string& transcript, const std::string& text) {
  size_t at = transcript.find(text);
  return at == std::string::npos ? -1 : std::atof(transcript.c_str() + at + text.size());
}

// Protocol bytes a terminal would show: hex headers, "OO", runs of "C", and
// the replacement character of a lone byte such as ZDLE's 0x8A.
void ExpectNoProtocolBytes(const std::string& transcript) {
  for (const char* stray : {"**B0", "*B0", "B0100", "B0800", "OO", "CCC", "\xEF\xBF\xBD"})
    EXPECT_EQ(transcript.find(stray), std::string::npos) << stray << " on the screen:\n" << transcript;
}

TEST(TransferEndToEnd, BatchZmodemUploadFromTwoDirectoriesReachesARealRz) {
  Tree tree;
  SessionHandle session = StartIn(tree, "UZ");  // Upload, Zmodem: the tagging picker
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  // home lists "..", "a b'c.txt", b.bin: tag the first file, then ".." to the root
  SendKey(*session, TerminalKey::Down);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "1: a b'c.txt", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Home);
  SendKey(*session, TerminalKey::Enter);
  // the root lists "..", FAR, HOME, TWO: End enters two
  ASSERT_TRUE(WaitForText(*session, tree.Root.string() + "/*.*", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::End);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, tree.Two.string() + "/*.*", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Down);
  SendBytes(*session, " ");  // x.bin, the last entry
  ASSERT_TRUE(WaitForText(*session, "2: x.bin", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, "Start: ", Wait)) << ScreenText(*session);
  ASSERT_TRUE(WaitForText(*session, "DSZ: sending 2 files", Wait)) << ScreenText(*session);

  int status = RunPeerOnTerminal(*session, {"rz"}, tree.Far.string(), TransferWait);
  EXPECT_EQ(status, 0) << PeerErrorOutput(*session);
  ASSERT_TRUE(WaitForText(*session, "End: ", TransferWait)) << ScreenText(*session);
  std::string transcript = Transcript(*session);
  size_t announcement =
      transcript.find("DSZ: sending 2 files (18688 bytes) with Zmodem; to cancel, press Ctrl-X five times.");
  size_t totals = transcript.find("DSZ: 2 of 2 files sent, 18688 bytes in ");
  EXPECT_LT(transcript.find("Start: "), announcement) << transcript;
  EXPECT_LT(announcement, totals) << transcript;
  EXPECT_LT(totals, transcript.find("End: ")) << transcript;
  EXPECT_NE(transcript.find("DSZ:   " + (tree.Home / "a b'c.txt").string() + "  768 bytes  sent"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("DSZ:   " + (tree.Two / "x.bin").string() + "  17920 bytes  sent"),
            std::string::npos)
      << transcript;
  ExpectEndStampAndCleanExit(*session);
  EXPECT_EQ(ReadBytes(tree.Far / "a b'c.txt"), Bytes(3, 1));
  EXPECT_EQ(ReadBytes(tree.Far / "x.bin"), Bytes(70, 3));
  EXPECT_FALSE(fs::exists(tree.Far / "b.bin"));
  EXPECT_FALSE(fs::exists(tree.Home / "FILES.LST"));
  std::string log = ReadBytes(tree.Root / "dsz.log");
  EXPECT_EQ(Count(log, "\n"), 2u) << log;
  EXPECT_EQ(Count(log, " send Zmodem 768 "), 1u) << log;
  EXPECT_EQ(Count(log, " sent " + (tree.Home / "a b'c.txt").string() + "\n"), 1u) << log;
  EXPECT_EQ(Count(log, " send Zmodem 17920 "), 1u) << log;
  EXPECT_EQ(Count(log, " sent " + (tree.Two / "x.bin").string() + "\n"), 1u) << log;
}

TEST(TransferEndToEnd, ZmodemDownloadFromARealSzArrivesWhole) {
  Tree tree;
  std::ofstream(tree.Far / "sent.bin", std::ios::binary) << Bytes(90, 4);
  std::ofstream(tree.Home / "b.bin", std::ios::binary) << "mine";  // the far end sends a b.bin too
  std::ofstream(tree.Far / "b.bin", std::ios::binary) << Bytes(5, 5);
  SessionHandle session = StartIn(tree, "DZ");  // Download, Zmodem: no question
  ASSERT_TRUE(WaitForText(*session, "Start: ", Wait)) << ScreenText(*session);
  ASSERT_TRUE(WaitForText(*session, "DSZ: receiving with Zmodem", Wait)) << ScreenText(*session);

  int status =
      RunPeerOnTerminal(*session, {"sz", "-r", "sent.bin", "b.bin"}, tree.Far.string(), TransferWait);
  EXPECT_EQ(status, 0) << PeerErrorOutput(*session);
  ASSERT_TRUE(WaitForText(*session, "End: ", TransferWait)) << ScreenText(*session);
  std::string transcript = Transcript(*session);
  size_t announcement = transcript.find("DSZ: receiving with Zmodem into " + tree.Home.string() +
                                        "; to cancel, press Ctrl-X five times.");
  size_t totals = transcript.find("DSZ: 2 files received, 24320 bytes in ");
  EXPECT_LT(transcript.find("Start: "), announcement) << transcript;
  EXPECT_LT(announcement, totals) << transcript;
  EXPECT_LT(totals, transcript.find("End: ")) << transcript;
  EXPECT_NE(transcript.find("DSZ:   sent.bin  23040 bytes  received"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("DSZ:   b.bin  1280 bytes  received"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("./b.bin exists; the file received is ./b.bin.0"), std::string::npos)
      << transcript;
  ExpectEndStampAndCleanExit(*session);
  EXPECT_EQ(ReadBytes(tree.Home / "sent.bin"), Bytes(90, 4));
  EXPECT_EQ(ReadBytes(tree.Home / "b.bin"), "mine") << "an existing file is never replaced";
  EXPECT_EQ(ReadBytes(tree.Home / "b.bin.0"), Bytes(5, 5));
  std::string log = ReadBytes(tree.Root / "dsz.log");
  EXPECT_EQ(Count(log, "\n"), 2u) << log;
  EXPECT_EQ(Count(log, " receive Zmodem 23040 "), 1u) << log;
  EXPECT_EQ(Count(log, " received " + (tree.Home / "sent.bin").string() + "\n"), 1u) << log;
  EXPECT_EQ(Count(log, " receive Zmodem 1280 "), 1u) << log;
  EXPECT_EQ(Count(log, " received " + (tree.Home / "b.bin.0").string() + "\n"), 1u) << log;
}

TEST(TransferEndToEnd, AFarEndThatNeverAnswersEndsWithTheHint) {
  // DSZ alone on the terminal, which never speaks Zmodem: sz gives up
  // after its own wait, and the summary says why and what to do.
  Tree tree;
  SessionOptions options;
  options.Program = std::string(PORTHAUL_BUILD_DIRECTORY) + "/DSZ";
  options.Arguments = {"sz", "b.bin"};
  options.WorkingDirectory = tree.Home.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "DSZ: sending 1 file (512 bytes) with Zmodem", Wait))
      << ScreenText(*session);
  ProgramEnd end = WaitForExit(*session, TransferWait);
  ASSERT_TRUE(end.Ended) << "still waiting after the driver's time";
  EXPECT_NE(end.ExitCode, 0);
  EXPECT_TRUE(TerminalInCookedMode(*session));
  std::string transcript = Transcript(*session);
  EXPECT_NE(transcript.find("DSZ:   b.bin  512 bytes  failed: not sent"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find(
                "DSZ: the far end never answered. Its terminal must support Zmodem, or start the "
                "receiver there by hand (rz); over ssh, switch off the escape character (ssh -e none)."),
            std::string::npos)
      << transcript;
  ExpectNoProtocolBytes(transcript);  // sz's headers are cleared
}

TEST(TransferEndToEnd, ASenderThatLosesItsClosingOOIsNotWaitedFor) {
  // lrzsz's sz loses its closing "OO" on a pty now and then; the stand-in
  // line always does. rz would wait three times ten seconds, sending ZFIN
  // again onto a terminal that no longer takes part.
  Tree tree;
  std::ofstream(tree.Far / "sent.bin", std::ios::binary) << Bytes(240, 6);
  auto start = std::chrono::steady_clock::now();
  SessionHandle session = StartSession(DszAlone(tree.Home, {"rz"}));
  ASSERT_TRUE(WaitForText(*session, "DSZ: receiving with Zmodem", Wait)) << ScreenText(*session);
  int status = RunPeerOnTerminal(
      *session, {"sh", "-c", std::string("sz -vv sent.bin | '") + LOST_CLOSING_STAND_IN + "'"},
      tree.Far.string(), TransferWait);
  auto fileEnd = std::chrono::steady_clock::now();
  double untilFileEnd = std::chrono::duration<double>(fileEnd - start).count();
  EXPECT_EQ(status, 0) << PeerErrorOutput(*session);
  EXPECT_NE(PeerErrorOutput(*session).find("the closing OO was lost"), std::string::npos)
      << PeerErrorOutput(*session);
  ProgramEnd end = WaitForExit(*session, TransferWait);
  double waited = SecondsSince(fileEnd);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_LT(waited, 15.0) << "DSZ waited for the OO (rz alone waits three times ten seconds)";
  EXPECT_EQ(ReadBytes(tree.Home / "sent.bin"), Bytes(240, 6));
  std::string transcript = Transcript(*session);
  // The summary follows the announcement with nothing between, and its
  // seconds end with the file: the rate is the file's, not the wait's.
  // Measured against the test's own clock up to the sender's end, so that
  // a busy machine, slow as it is, fails nothing.
  EXPECT_NE(transcript.find(
                "to cancel, press Ctrl-X five times. DSZ:   sent.bin  61440 bytes  received DSZ: 1 file "
                "received, 61440 bytes in "),
            std::string::npos)
      << transcript;
  // Under 0.1 s of data no rate is given.
  if (transcript.find("61440 bytes in under 0.1 s.") == std::string::npos) {
    double seconds = FigureAfter(transcript, "61440 bytes in ");
    double rate = FigureAfter(transcript, " s, ");  // the totals' bytes per second
    EXPECT_GE(seconds, 0);
    EXPECT_LE(seconds, untilFileEnd + 0.05) << transcript;
    EXPECT_GE(rate, 61440 / (untilFileEnd + 0.05)) << transcript;
  }
  ExpectNoProtocolBytes(transcript);
}

TEST(TransferEndToEnd, AReceiveWhoseFarEndNeverAnswersEndsWithinFortyFiveSeconds) {
  // rz alone on a terminal without Zmodem would wait minutes, falling back
  // to Ymodem's "C"s; DSZ gives up well before, clears what rz showed
  // meanwhile, and names what sits in the way.
  Tree tree;
  SessionHandle session = StartSession(DszAlone(tree.Home, {"rz"}));
  ASSERT_TRUE(WaitForText(*session, "DSZ: receiving with Zmodem", Wait)) << ScreenText(*session);
  auto start = std::chrono::steady_clock::now();
  ProgramEnd end = WaitForExit(*session, 60000);
  ASSERT_TRUE(end.Ended);
  EXPECT_LE(SecondsSince(start), 45.0);
  EXPECT_NE(end.ExitCode, 0);
  EXPECT_TRUE(TerminalInCookedMode(*session));
  std::string transcript = Transcript(*session);
  EXPECT_NE(transcript.find("to cancel, press Ctrl-X five times. DSZ: 0 files received, 0 bytes in "),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find(
                "DSZ: the far end never answered. Its terminal must support Zmodem, or start the sender "
                "there by hand (sz); over ssh, switch off the escape character (ssh -e none). Also check "
                "that no tmux (or GNU screen without its Zmodem support) sits between your terminal and "
                "this machine: it cannot carry Zmodem."),
            std::string::npos)
      << transcript;
  ExpectNoProtocolBytes(transcript);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tree.Home))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), 2u) << "only a b'c.txt and b.bin";
}

// Every line DSZ writes fits the terminal's width, broken between words and
// never inside a command: the announcement of a receive into a directory
// with a long name and the hint after it, the hint of a download broken
// off on a pseudo-terminal without escaping, and the line inside tmux.
// Stand-in drivers end at once.
TEST(TransferEndToEnd, DszLinesFitTheTerminalAt80And100Columns) {
  Tree tree;
  fs::path bin = tree.Root / "bin";
  fs::path deep = tree.Home / "downloads for the quarterly report of the northern region";
  fs::create_directories(bin);
  fs::create_directories(deep);
  struct Case {
    const char* Name;
    std::string Driver;  // the stand-in rz
    std::map<std::string, std::optional<std::string>> Environment;
    std::vector<std::string> Sentences;  // as they read on
    bool BrokenAt80;                     // some line is longer than 80 columns
    std::vector<std::string> Arguments;  // of DSZ
  };
  const Case cases[] = {
      {"no answer",
       "exit 1",
       {},
       {"DSZ: receiving with Zmodem into " + deep.string() + "; to cancel, press Ctrl-X five times.",
        "DSZ: the far end never answered. Its terminal must support Zmodem, or start the sender there by hand (sz); "
        "over ssh, switch off the escape character (ssh -e none). Also check that no tmux (or GNU screen without its "
        "Zmodem support) sits between your terminal and this machine: it cannot carry Zmodem."},
       true,
       {"rz"}},
      {"broken off without escaping",
       "head -c 1024 /dev/zero >part.bin; "
       "printf 'Receiving: part.bin\\nBytes received:    1024/  10240 BPS:1000\\n' >&2; exit 128",
       {{"SSH_CONNECTION", "10.0.0.1 50000 10.0.0.2 22"}},
       {"DSZ:   part.bin  1024 of 10240 bytes  failed: the transfer broke off",
        "DSZ: the transfer broke off on a pseudo-terminal without escaping: if the line runs over ssh, \"~\" after a "
        "line end is ssh's escape character and cuts a transfer short; reconnect with ssh -e none, or receive "
        "without -u, and try again."},
       true,
       {"rz", "-u"}},
      {"inside tmux",
       "exit 0",
       {{"TMUX", "/tmp/tmux-0/default,1,0"}},
       {"DSZ: tmux cannot carry Zmodem's control bytes; run Porthaul outside tmux."},
       false,
       {"rz"}},
  };
  for (int width : {80, 100}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(width) + " columns");
      std::ofstream(bin / "rz") << "#!/bin/sh\n" << c.Driver << "\n";
      fs::permissions(bin / "rz", fs::perms::owner_all);
      SessionOptions options = DszAlone(deep, c.Arguments);
      options.Columns = width;
      options.CaptureErrorOutput = true;
      options.Environment = c.Environment;
      options.Environment["PATH"] = bin.string() + ":" + std::getenv("PATH");
      options.Environment["SSH_TTY"] = std::nullopt;
      if (!c.Environment.count("SSH_CONNECTION")) options.Environment["SSH_CONNECTION"] = std::nullopt;
      if (!c.Environment.count("TMUX")) options.Environment["TMUX"] = std::nullopt;
      SessionHandle session = StartSession(options);
      ProgramEnd end = WaitForExit(*session, TransferWait);
      ASSERT_TRUE(end.Ended);
      std::string lines = ErrorOutput(*session), readOn;
      size_t start = 0;
      while (start < lines.size()) {
        size_t stop = lines.find('\n', start);
        if (stop == std::string::npos) stop = lines.size();
        std::string line = lines.substr(start, stop - start);
        EXPECT_LE(line.size(), static_cast<size_t>(width)) << line;
        EXPECT_NE(line.back(), ' ') << line;
        if (line.rfind("DSZ:", 0) == 0) {
          readOn += (readOn.empty() ? "" : "\n") + line;
        } else {
          EXPECT_EQ(line.rfind("     ", 0), 0u) << "a further row is indented: " << line;
          readOn += " " + line.substr(line.find_first_not_of(' '));
        }
        start = stop + 1;
      }
      bool broken = lines.find("\n     ") != std::string::npos;
      if (width == 80 || !c.BrokenAt80) {
        EXPECT_EQ(broken, c.BrokenAt80) << lines;
      }
      for (const std::string& sentence : c.Sentences) {
        EXPECT_NE(readOn.find(sentence), std::string::npos) << sentence << "\n" << lines;
      }
      EXPECT_EQ(lines.find("ssh -e\n"), std::string::npos) << lines;
      EXPECT_EQ(lines.find("ssh\n"), std::string::npos) << lines;
    }
  }
}

TEST(TransferEndToEnd, ATemplateWithNoProgramSaysNotFoundAndTheStatus) {
  Tree tree;
  SessionHandle session = StartIn(tree, "UJ");  // Upload, Jmodem: "JMODEM S1 ^"
  ASSERT_TRUE(WaitForText(*session, "/*.*", Wait)) << ScreenText(*session);
  Settle(*session);
  SendKey(*session, TerminalKey::Down);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, "End: ", Wait)) << ScreenText(*session);
  std::string screen = ScreenText(*session);
  EXPECT_NE(screen.find("not found"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Transfer program ended with status 127."), std::string::npos) << screen;
  SendBytes(*session, " ");
  ProgramEnd end = WaitForExit(*session, Wait);
  EXPECT_EQ(end.ExitCode, 0);
}

}  // namespace
