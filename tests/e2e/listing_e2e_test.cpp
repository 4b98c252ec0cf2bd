// Long listings end to end: Esc during the reading of a million entries
// closes the picker with the directory named on the frame meanwhile; a
// listing with no thread to be had (RLIMIT_NPROC 1) and one under a memory
// limit (ulimit -v) list what they can and never abort.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 60000;  // ms: a million entries on a loaded machine

// A directory of count empty files named alike but for a number in the
// middle (wider than the name column), in base; removed with all it holds.
struct Listed {
  fs::path Path;
  bool Made = false;
  Listed(const fs::path& base, int count) {
    Path = base / ("ph-listing-" + std::to_string(std::random_device{}()));
    fs::create_directories(Path);
    fs::permissions(Path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (int i = 0; i < count; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "photo-album-%07d-edited.jpg", static_cast<int>((i * 7919LL) % count));
      int fd = open((Path / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return;
      close(fd);
    }
    Made = true;
  }
  ~Listed() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
};

// Esc leaves the picker and the menu; "q" quits: true when the program
// then ends by itself, without a signal.
bool LeaveAndQuit(PtySession& session) {
  SendKey(session, TerminalKey::Escape);
  WaitForQuiet(session, 200, Wait);
  SendKey(session, TerminalKey::Escape);
  WaitForQuiet(session, 200, Wait);
  SendBytes(session, "q");
  ProgramEnd end = WaitForExit(session, Wait);
  return end.Ended && end.Signal == 0;
}

// A tmpfs with room for count more entries, else the temporary directory.
fs::path BaseFor(int count) {
  struct statvfs shared {};
  if (access("/dev/shm", W_OK) == 0 && statvfs("/dev/shm", &shared) == 0 &&
      shared.f_favail > static_cast<fsfilcnt_t>(count) + 1000)
    return "/dev/shm";
  return fs::temp_directory_path();
}

// The picker of a Zmodem upload started through a shell line that sets a
// limit first (and may change the user).
SessionHandle StartLimited(const Listed& listed, const std::string& limitThenExec) {
  SessionOptions options;
  options.Program = "/bin/sh";
  options.Arguments = {"-c", limitThenExec + " '" + PorthaulBinary() + "' UZ"};
  options.WorkingDirectory = listed.Path.string();
  options.Environment["HOME"] = listed.Path.string();
  return StartSession(options);
}

// The Upload menu's picker started on the directory, once its count shows.
SessionHandle StartReading(const Listed& listed) {
  SessionOptions options;
  options.Arguments = {"U"};
  options.WorkingDirectory = listed.Path.string();
  SessionHandle session = StartSession(options);
  EXPECT_TRUE(WaitForText(*session, "Zmodem", Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 200, Wait);
  SendKey(*session, TerminalKey::Enter);
  EXPECT_TRUE(WaitUntil(
      *session,
      [&] {
        std::string screen = ScreenText(*session);
        size_t at = screen.find("Reading... ");
        return at != std::string::npos && at + 11 < screen.size() && screen[at + 11] >= '1' &&
               screen[at + 11] <= '9';
      },
      Wait))
      << ScreenText(*session);
  return session;
}

// Esc closes the picker during the reading, with the directory named on the
// top frame meanwhile; Ctrl-C and Ctrl-\ end the program there.
TEST(ListingEndToEnd, EscDuringTheReadingOfAMillionEntriesClosesThePicker) {
  constexpr int Count = 1000000;
  Listed listed(BaseFor(Count), Count);
  if (!listed.Made) GTEST_SKIP() << "no room for a million entries in " << listed.Path.parent_path();
  SessionHandle session = StartReading(listed);
  std::string top = RowText(*session, 6);
  EXPECT_NE(top.find(listed.Path.string().substr(0, 30)), std::string::npos) << top;
  SendKey(*session, TerminalKey::Escape);
  ASSERT_TRUE(WaitForTextGone(*session, "Reading... ", Wait)) << ScreenText(*session);
  EXPECT_EQ(ScreenText(*session).find(std::to_string(Count) + " file(s)"), std::string::npos)
      << "closed, not listed:\n"
      << ScreenText(*session);
  EXPECT_NE(ScreenText(*session).find("Zmodem"), std::string::npos) << "back in the Upload menu";
  SendKey(*session, TerminalKey::Escape);
  WaitForQuiet(*session, 200, Wait);
  SendBytes(*session, "q");
  EXPECT_TRUE(WaitForExit(*session, Wait).Ended);
  for (auto [key, status] : {std::pair{"\x03", 130}, std::pair{"\x1C", 131}}) {
    SessionHandle ended = StartReading(listed);
    SendBytes(*ended, key);
    ProgramEnd end = WaitForExit(*ended, Wait);
    EXPECT_TRUE(end.Ended) << status;
    EXPECT_EQ(end.ExitCode, status) << ScreenText(*ended);
  }
}

// As nobody with RLIMIT_NPROC 1 no thread can be started: one thread reads,
// sorts and finds the names shown alike, and all are listed.
TEST(ListingEndToEnd, WithNoThreadToBeHadOneThreadListsAll) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  constexpr int Count = 30000;  // beyond every threshold for threads
  Listed listed(fs::path("/tmp"), Count);
  ASSERT_TRUE(listed.Made);
  SessionHandle session =
      StartLimited(listed, "exec prlimit --nproc=1 setpriv --reuid=nobody --regid=nogroup --clear-groups");
  ASSERT_TRUE(WaitForText(*session, std::to_string(Count) + " file(s)", Wait)) << ScreenText(*session);
  EXPECT_NE(ScreenText(*session).find("ph~00000~.jpg"), std::string::npos) << "alike names cut apart\n"
                                                                           << ScreenText(*session);
  EXPECT_TRUE(LeaveAndQuit(*session)) << "no abort\n" << ScreenText(*session);
}

// Under a memory limit the reading stops quietly with what it has and says
// so on row 25 until a key; the list is there after it.
TEST(ListingEndToEnd, UnderAMemoryLimitTheReadingStopsQuietlyWithANote) {
#ifdef PORTHAUL_SANITIZED
  GTEST_SKIP() << "AddressSanitizer maps its shadow memory at start and ends the program when an allocation "
                  "fails: a limit on the address space says nothing of the program itself there";
#endif
  constexpr int Count = 400000;
  Listed listed(BaseFor(Count), Count);
  if (!listed.Made) GTEST_SKIP() << "no room for the entries in " << listed.Path.parent_path();
  // What the program maps at start, measured, and a little room beyond.
  SessionOptions options;
  options.Arguments = {"U"};
  options.WorkingDirectory = listed.Path.string();
  SessionHandle plain = StartSession(options);
  ASSERT_TRUE(WaitForText(*plain, "Zmodem", Wait));
  std::ifstream status("/proc/" + std::to_string(ProgramProcessId(*plain)) + "/status");
  long sizeKb = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) sizeKb = std::atol(line.c_str() + 7);
  ASSERT_GT(sizeKb, 0);
  plain.reset();
  SessionHandle session =
      StartLimited(listed, "ulimit -v " + std::to_string(sizeKb + 12 * 1024) + " && exec");
  ASSERT_TRUE(WaitForText(*session, "Not enough memory", Wait)) << ScreenText(*session);
  EXPECT_NE(RowText(*session, 25).find("entries read. Press a key."), std::string::npos)
      << ScreenText(*session);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForTextGone(*session, "Not enough memory", Wait)) << ScreenText(*session);
  EXPECT_NE(ScreenText(*session).find("file(s)"), std::string::npos) << ScreenText(*session);
  EXPECT_EQ(ScreenText(*session).find(std::to_string(Count) + " file(s)"), std::string::npos);
  EXPECT_TRUE(LeaveAndQuit(*session)) << "no abort\n" << ScreenText(*session);
}

}  // namespace
