#include "dsz/tmux_passthrough.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dsz/dsz_test_support.h"

namespace {

// What tmux's terminal gets for a pane's output: the inside of every
// wrapping (ESC undoubled), and after each its own bytes (colours, cursor,
// modes, scroll region). Bytes outside a wrapping are the pane's own.
struct TmuxStandIn {
  std::string Partial;  // a wrapping not ended yet
  int Wrappings = 0;
  std::string Take(const std::string& wrapped) {
    Partial += wrapped;
    std::string out;
    for (;;) {
      size_t start = Partial.find("\x1bPtmux;");
      if (start != 0) return out;
      size_t end = std::string::npos;
      std::string inside;
      for (size_t i = 7; i + 1 < Partial.size(); ++i) {
        if (Partial[i] == '\x1b' && Partial[i + 1] == '\x1b') inside += Partial[++i];
        else if (Partial[i] == '\x1b' && Partial[i + 1] == '\\') {
          end = i + 2;
          break;
        } else inside += Partial[i];
      }
      if (end == std::string::npos) return out;
      out += inside + "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1006l\x1b[?1000l\x1b[1;1H\x1b[1;24r";
      ++Wrappings;
      Partial.erase(0, end);
    }
  }
};

std::string Wrapped(TmuxWrapping& wrapping, const std::string& bytes) {
  std::string out;
  WrapForTmux(wrapping, bytes.data(), bytes.size(), out);
  return out;
}

// Where the wrappings of a sender's output end: between frames only, at
// the end of the bytes at hand.
TEST(TmuxPassthrough, WrappingsEndBetweenFramesOnly) {
  const std::string zrqinit =
      "rz\r**\x18"
      "B00000000000000\r\x8a\x11";
  const std::string zdataHeader = std::string(
                                      "*\x18"
                                      "C\x0a\0\0\0\0",
                                      8) +
                                  "abcd";  // CRC not checked
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    std::vector<std::string> Wanted;
  } cases[] = {
      {"a hex header", {zrqinit}, {"\x1bPtmux;" + zrqinit + "\x1b\\"}},
      {"a hex header in two reads",
       {"rz\r**\x18", "B00000000000000\r\x8a\x11"},
       {"\x1bPtmux;rz\r**\x18", "B00000000000000\r\x8a\x11\x1b\\"}},
      {"ESC doubled", {"\x1b[0m"}, {"\x1bPtmux;\x1b\x1b[0m\x1b\\"}},
      {"data goes on", {zdataHeader + "da\x1bta"}, {"\x1bPtmux;" + zdataHeader + "da\x1b\x1bta"}},
      {"a subpacket ending with ZCRCE ends it",
       {zdataHeader + "data\x18h1234"},
       {"\x1bPtmux;" + zdataHeader + "data\x18h1234\x1b\\"}},
      {"ZCRCG goes on",
       {zdataHeader + "data\x18i1234more"},
       {"\x1bPtmux;" + zdataHeader + "data\x18i1234more"}},
      {"an escaped CRC byte",
       {zdataHeader + "data\x18k\x18X234", "\x11"},
       {"\x1bPtmux;" + zdataHeader + "data\x18k\x18X234\x1b\\", "\x1bPtmux;\x11\x1b\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TmuxWrapping wrapping;
    for (size_t i = 0; i < c.Pieces.size(); ++i) EXPECT_EQ(Wrapped(wrapping, c.Pieces[i]), c.Wanted[i]) << i;
  }
}

// The receiver's hex headers come through tmux without their last byte
// (0x8A); it is put back after the CR, and one that does come is dropped.
TEST(TmuxPassthrough, TheReceiversLineEndsArePutBack) {
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    std::string Wanted;
  } cases[] = {
      {"dropped",
       {"**\x18"
        "B0300f80000a421\r\x11"},
       "**\x18"
       "B0300f80000a421\r\x8a\x11"},
      {"across reads",
       {"**\x18"
        "B0800000000",
        "022d\r", "OO"},
       "**\x18"
       "B0800000000022d\r\x8a"
       "OO"},
      {"kept by tmux",
       {"**\x18"
        "B0800000000022d\r\x8a"},
       "**\x18"
       "B0800000000022d\r\x8a"},
      {"not a header",
       {"*\x18"
        "B08\rx"},
       "*\x18"
       "B08\rx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TmuxKeys keys;
    TmuxWrapping wrapping;
    std::string mended;
    for (const std::string& piece : c.Pieces) {
      char bytes[64];
      piece.copy(bytes, piece.size());
      mended.append(bytes, MendKeysInPlace(keys, wrapping, bytes, piece.size(), sizeof bytes));
    }
    EXPECT_EQ(mended, c.Wanted);
  }
}

// A ZDATA frame at position 0 (binary header with a 32-bit CRC) and its
// subpackets of 1,024 bytes, each ending with ZCRCG (CRCs not checked).
std::string DataHeader() {
  return std::string(
      "*\x18"
      "C\x0a\0\0\0\0abcd",
      12);
}
std::string Subpacket() { return std::string(1024, 'a') + "\x18i1234"; }

// A receiver's hex header: its type, four bytes (a position) and CRC.
std::string HexHeader(int type, unsigned long position) {
  unsigned char bytes[] = {static_cast<unsigned char>(type), static_cast<unsigned char>(position),
                           static_cast<unsigned char>(position >> 8),
                           static_cast<unsigned char>(position >> 16),
                           static_cast<unsigned char>(position >> 24)};
  unsigned crc = 0;
  std::string header =
      "**\x18"
      "B";
  char digits[3];
  for (unsigned char byte : bytes) {
    crc ^= static_cast<unsigned>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = ((crc << 1) ^ (crc & 0x8000 ? 0x1021 : 0)) & 0xFFFF;
    std::snprintf(digits, sizeof digits, "%02x", byte);
    header += digits;
  }
  std::snprintf(digits, sizeof digits, "%02x", (crc >> 8) & 0xFFu);
  header += digits;
  std::snprintf(digits, sizeof digits, "%02x", crc & 0xFFu);
  return header + digits + "\r\x8a";
}

std::string Spoilt(std::string header) {
  header[14] = header[14] == '0' ? '1' : '0';  // the CRC's first digit
  return header;
}

// The sender's subpackets taken while the wrapper has room: the bytes
// carried and not yet read never pass the window by more than its margin.
void FeedUntilFull(TmuxWrapping& wrapping) {
  std::string out, stream = DataHeader();
  for (int i = 0; i < 64; ++i) stream += Subpacket();
  for (size_t at = 0; at < stream.size() && TmuxRoom(wrapping) > 0;) {
    size_t piece = std::min(TmuxRoom(wrapping), stream.size() - at);
    WrapForTmux(wrapping, stream.data() + at, piece, out);
    at += piece;
    ASSERT_LE(wrapping.Carried - wrapping.Acknowledged, wrapping.Window + WindowMargin);
  }
}

// The wrapper takes the sender's output until the bytes not yet known to
// be read fill the window, with several places out meanwhile; the
// receiver's answers free it as far as they reach.
TEST(TmuxPassthrough, TheWindowWaitsOnlyWhenFullAndAnswersFreeIt) {
  TmuxWrapping full;
  FeedUntilFull(full);
  ASSERT_EQ(TmuxRoom(full), 0u);
  ASSERT_GE(full.PlacesOut, 3) << "places go on before the answers";
  const TmuxPlace first = full.Places[0], last = full.Places[full.PlacesOut - 1];
  struct Case {
    const char* Name;
    std::string Keys;  // what the terminal sends back
    int PlacesLeft;
    unsigned long long Acknowledged;
  } cases[] = {
      {"a ZACK of the first place frees the window up to it", HexHeader(3, first.Position),
       full.PlacesOut - 1, first.CarriedAt},
      {"a ZACK of an earlier position frees nothing", HexHeader(3, first.Position - 1024), full.PlacesOut, 0},
      {"a ZACK with a spoilt CRC frees nothing", Spoilt(HexHeader(3, last.Position)), full.PlacesOut, 0},
      {"a ZACK beyond the places frees them all", HexHeader(3, last.Position + 1024), 0, last.CarriedAt},
      {"two ZACKs in one read", HexHeader(3, first.Position) + HexHeader(3, full.Places[1].Position),
       full.PlacesOut - 2, full.Places[1].CarriedAt},
      {"another header (ZRPOS): the receiver has read all", HexHeader(9, 0), 0, full.Carried},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TmuxWrapping wrapping = full;
    TmuxKeys keys;
    char bytes[256];
    c.Keys.copy(bytes, c.Keys.size());
    MendKeysInPlace(keys, wrapping, bytes, c.Keys.size(), sizeof bytes);
    EXPECT_EQ(wrapping.PlacesOut, c.PlacesLeft);
    EXPECT_EQ(wrapping.Acknowledged, c.Acknowledged);
    EXPECT_EQ(TmuxRoom(wrapping) > 0, c.Acknowledged > 0);
  }
}

// The window is made for the terminal: below tmux's eight bytes a cell,
// places closer together for a small terminal; when the window is full
// with no place out there is nothing to wait for, and the wrapper goes on.
TEST(TmuxPassthrough, TheWindowFitsTheTerminal) {
  EXPECT_EQ(TmuxWindow(80 * 23), 8u * 80 * 23 - WindowMargin);
  EXPECT_LT(TmuxWindow(200 * 60), 8u * 200 * 60);
  EXPECT_EQ(TmuxWindow(20 * 10), LeastWindow);
  TmuxWrapping small;
  small.Window = TmuxWindow(40 * 12);
  FeedUntilFull(small);
  EXPECT_GE(small.PlacesOut, 3);
  TmuxWrapping placeless;
  std::string out, text(20000, 'x');
  WrapForTmux(placeless, text.data(), text.size(), out);
  EXPECT_EQ(placeless.PlacesOut, 0);
  EXPECT_GT(TmuxRoom(placeless), 0u);
}

// The terminal's answer to the status question, among other keys and
// across reads.
TEST(TmuxPassthrough, TheTerminalsStatusAnswerIsFound) {
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    int AnsweredAt;  // the piece that completes the answer; -1: none does
  } cases[] = {
      {"alone", {"\x1b[0n"}, 0},
      {"after keys", {"ab\x1b[0n"}, 0},
      {"across reads", {"\x1b[", "0", "n"}, 2},
      {"after a false start", {"\x1b[\x1b[0n"}, 0},
      {"another answer", {"\x1b[3n", "\x1b[0m"}, -1},
      {"a cursor position", {"\x1b[1;1R"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StatusAnswer answer;
    int answeredAt = -1;
    for (size_t i = 0; i < c.Pieces.size(); ++i)
      if (TakeStatusAnswer(answer, c.Pieces[i].data(), c.Pieces[i].size()) && answeredAt < 0)
        answeredAt = static_cast<int>(i);
    EXPECT_EQ(answeredAt, c.AnsweredAt);
  }
  EXPECT_EQ(std::string(TmuxStatusQuestion), "\x1bPtmux;\x1b\x1b[5n\x1b\\");
}

class TmuxPassthroughRun : public TemporaryTreeTest {};

// A real sz's output wrapped and carried by a stand-in for tmux (with its
// bytes after every wrapping, and 0x8A dropped from what comes back) to a
// real rz: files of a megabyte of random bytes and of every byte value
// arrive whole, without a single retry, through many wrappings, the next
// places going on before the answers to the last.
TEST_F(TmuxPassthroughRun, ARealUploadArrivesWholeWithoutRetries) {
  if (access("/usr/bin/sz", X_OK) != 0 || access("/usr/bin/rz", X_OK) != 0)
    GTEST_SKIP() << "lrzsz is missing";
  std::mt19937 bytes(7);
  std::string random, every;
  for (int i = 0; i < 1048576; ++i) random += static_cast<char>(bytes() & 0xFF);
  for (int i = 0; i < 2048; ++i) every += static_cast<char>(i & 0xFF);
  Write("send/random.bin", random);
  Write("send/every.bin", every);
  std::filesystem::create_directories(root_ / "far");
  int toSz[2], fromSz[2], toRz[2], fromRz[2], rzErrors[2];
  for (int* ends : {toSz, fromSz, toRz, fromRz, rzErrors}) ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  auto start = [](const std::string& directory, const char* program, int in, int out, int err) {
    pid_t id = fork();
    if (id == 0) {
      dup2(in, 0);
      dup2(out, 1);
      if (err >= 0) dup2(err, 2);
      if (chdir(directory.c_str()) != 0) _exit(126);
      if (program[0] == 's') execl("/usr/bin/sz", "sz", "-q", "random.bin", "every.bin", nullptr);
      else execl("/usr/bin/rz", "rz", "-vv", nullptr);
      _exit(127);
    }
    return id;
  };
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t sz = start(Path("send"), "sz", toSz[0], fromSz[1], quiet);
  pid_t rz = start(Path("far"), "rz", toRz[0], fromRz[1], rzErrors[1]);
  for (int end : {toSz[0], fromSz[1], toRz[0], fromRz[1], rzErrors[1], quiet}) close(end);
  signal(SIGPIPE, SIG_IGN);
  TmuxWrapping wrapping;
  TmuxKeys keys;
  TmuxStandIn tmux;
  std::string errors;
  int mostPlacesOut = 0;
  for (bool szOpen = true, rzOpen = true; szOpen || rzOpen;) {
    pollfd ends[] = {{TmuxRoom(wrapping) == 0 || !szOpen ? -1 : fromSz[0], POLLIN, 0},
                     {rzOpen ? fromRz[0] : -1, POLLIN, 0},
                     {rzErrors[0], POLLIN, 0}};
    ASSERT_GT(poll(ends, 3, 60000), 0) << "the transfer stalled\n" << errors;
    char buffer[UnwrappedRoom(16384)];
    if (ends[0].revents != 0) {
      ssize_t count = read(fromSz[0], buffer, std::min(sizeof buffer, TmuxRoom(wrapping)));
      szOpen = count > 0;
      std::string out;
      if (count > 0) WrapForTmux(wrapping, buffer, static_cast<size_t>(count), out);
      else EndWrapping(wrapping, out);
      std::string carried = tmux.Take(out);
      mostPlacesOut = std::max(mostPlacesOut, wrapping.PlacesOut);
      if (write(toRz[1], carried.data(), carried.size()) < 0) {}
    }
    if (ends[1].revents != 0) {
      char answer[8192];
      ssize_t count = read(fromRz[0], answer, 4096);
      rzOpen = count > 0;
      std::string keysOnly;
      for (ssize_t i = 0; i < count; ++i)
        if (static_cast<unsigned char>(answer[i]) != 0x8a) keysOnly += answer[i];
      keysOnly.copy(answer, keysOnly.size());
      size_t length = MendKeysInPlace(keys, wrapping, answer, keysOnly.size(), sizeof answer);
      if (length > 0 && write(toSz[1], answer, length) < 0) {}
    }
    if (ends[2].revents != 0) {
      char text[4096];
      ssize_t count = read(rzErrors[0], text, sizeof text);
      if (count > 0) errors.append(text, static_cast<size_t>(count));
      else rzErrors[0] = -1;
    }
  }
  int szStatus = 0, rzStatus = 0;
  waitpid(sz, &szStatus, 0);
  waitpid(rz, &rzStatus, 0);
  EXPECT_EQ(rzStatus, 0) << errors;
  EXPECT_EQ(Read("far/random.bin"), random);
  EXPECT_EQ(Read("far/every.bin"), every);
  EXPECT_EQ(errors.find("Bad CRC"), std::string::npos) << errors;
  EXPECT_GT(tmux.Wrappings, 1048576 / static_cast<int>(PlaceEvery))
      << "many wrappings, each ended inside the file";
  EXPECT_GT(mostPlacesOut, 1) << "places go on before the answers";
  for (int end : {toSz[1], fromSz[0], toRz[1], fromRz[0]}) close(end);
}

}  // namespace
