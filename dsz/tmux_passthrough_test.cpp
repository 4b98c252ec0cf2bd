#include "dsz/tmux_passthrough.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    wrapping.AwaitingAnswer = true;
    std::string mended;
    for (const std::string& piece : c.Pieces) {
      char bytes[64];
      piece.copy(bytes, piece.size());
      mended.append(bytes, MendKeysInPlace(keys, wrapping, bytes, piece.size(), sizeof bytes));
    }
    EXPECT_EQ(mended, c.Wanted);
    EXPECT_EQ(wrapping.AwaitingAnswer, c.Wanted.find('\r') == std::string::npos || c.Wanted.size() < 18);
  }
}

class TmuxPassthroughRun : public TemporaryTreeTest {};

// A real sz's output wrapped and carried by a stand-in for tmux (with its
// bytes after every wrapping, and 0x8A dropped from what comes back) to a
// real rz: files of a megabyte of random bytes and of every byte value
// arrive whole, without a single retry, through many wrappings.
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
  for (bool szOpen = true, rzOpen = true; szOpen || rzOpen;) {
    pollfd ends[] = {{wrapping.AwaitingAnswer || !szOpen ? -1 : fromSz[0], POLLIN, 0},
                     {rzOpen ? fromRz[0] : -1, POLLIN, 0},
                     {rzErrors[0], POLLIN, 0}};
    ASSERT_GT(poll(ends, 3, 60000), 0) << "the transfer stalled\n" << errors;
    char buffer[UnwrappedRoom(16384)];
    if (ends[0].revents != 0) {
      ssize_t count = read(fromSz[0], buffer, sizeof buffer);
      szOpen = count > 0;
      std::string out;
      if (count > 0) WrapForTmux(wrapping, buffer, static_cast<size_t>(count), out);
      else EndWrapping(wrapping, out);
      std::string carried = tmux.Take(out);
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
  EXPECT_GT(tmux.Wrappings, 1048576 / static_cast<int>(CutBytes))
      << "many wrappings, each ended inside the file";
  for (int end : {toSz[1], fromSz[0], toRz[1], fromRz[0]}) close(end);
}

}  // namespace
