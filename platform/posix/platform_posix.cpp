// The platform on a real Linux terminal: the operations of platform.h, the
// screen steps carried out by posix_screen.cpp and the file steps by
// file_system.cpp. Owns the platform's state, the one console runtime, and
// hands its parts to the steps that need them.
#include <errno.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/posix/child_process.h"
#include "platform/posix/file_system.h"
#include "platform/platform.h"
#include "platform/posix/posix_child.h"
#include "platform/posix/posix_input.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/posix_terminal.h"
#include "platform/type_ahead.h"
#include "platform/video_memory.h"

namespace {

constexpr long SweepStepNanoseconds = 300000;  // each tone of a sweep sounds this long

// The state of the platform between calls; the signal handlers keep only
// their own notes (posix_terminal.cpp).
struct ConsoleRuntime {
  TerminalSession Terminal;
  InputState Input;
  std::vector<std::string> Words;  // the command line's words after the program name
};
ConsoleRuntime Runtime;

const std::vector<DriveMount>& Drives() {
  static const std::vector<DriveMount> table = ReadSystemDriveTable();
  return table;
}

std::string ReadOwnPath() {
  std::string path(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  return length <= 0 ? std::string() : path.substr(0, static_cast<size_t>(length));
}

void PushExitKeystroke() {
  char zero = 0;
  ioctl(STDIN_FILENO, TIOCSTI, &zero);  // refused where the kernel forbids it: skipped
}

bool InputWaiting() { return !TypeAheadEmpty() || MouseReadingWaiting(Runtime.Input); }

void RestoreAtExit() { LeaveProgramModes(Runtime.Terminal); }

// A step the C++ library could not take (no thread could be started, no
// memory) ends the program as abort does, but with the terminal as found.
[[noreturn]] void RestoreAndAbort() {
  LeaveProgramModes(Runtime.Terminal);
  EmptyTerminalInput();
  std::abort();
}

// Whatever reaches the terminal or reads from it takes in the start-up
// check's answers first: they travel while the first frame is made.
TerminalSession& Ready() {
  FinishTerminalCheck(Runtime.Terminal, Runtime.Input);
  return Runtime.Terminal;
}

void TakeInput() { TakeInTerminalInput(Ready(), Runtime.Input); }

}  // namespace

// ---------------------------------------------------------------------------
// Console runtime

void StartConsoleRuntime(int argumentCount, char** arguments) {
  TerminalSession& session = Runtime.Terminal;
  Runtime.Words.assign(arguments + (argumentCount > 0 ? 1 : 0), arguments + argumentCount);
  OpenTerminalSession(session);
  std::atexit(RestoreAtExit);
  std::set_terminate(RestoreAndAbort);
  StartTerminalInput(Runtime.Input, session.Caps);
  InstallSignalHandlers();
  ResetTypeAhead();
  BlankVideoMemory();
  session.View = ScreenView::FullScreen;
  EnterProgramModes(session);
  StartTerminalCheck(session, Runtime.Input);  // answered while the rest is made ready
  OwnProgramPath();                            // kept before a save can replace the file
  Drives();
}

int ArgumentCount() { return static_cast<int>(Runtime.Words.size()); }

std::string Argument(int number) {
  if (number < 1 || number > ArgumentCount()) return "";
  return Runtime.Words[number - 1];
}

std::string OwnProgramPath() {
  static const std::string path = ReadOwnPath();
  return path;
}

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

bool StartedUnder(const std::string& programName) {
  for (const std::string& name : AncestorNames(static_cast<int>(getppid())))
    if (name == programName) return true;
  return false;
}

void EndProgram(int exitCode) {
  RefreshTerminal(Ready());
  EmptyTerminalInput();  // nothing unread is left for the next program, but the keystroke below
  // Pushed while echo is still off, so the terminal does not show it.
  if (TypeAheadHoldsExitKeystroke()) PushExitKeystroke();
  LeaveProgramModes(Runtime.Terminal);
  std::exit(exitCode);
}

void RuntimeErrorStop(uint16_t errorNumber) {
  // The place of the call, as an offset into the program folded to 16:16.
  auto here = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  auto offset = here - reinterpret_cast<uintptr_t>(&StartConsoleRuntime);
  ScreenView view = Ready().View;
  bool console = view == ScreenView::ConsoleRows || view == ScreenView::ConsoleLine;
  LeaveProgramModes(Runtime.Terminal);
  EmptyTerminalInput();
  char line[80];
  std::snprintf(line, sizeof line, "%sRuntime error %u at %04X:%04X.\r\n", console ? "\r\n" : "", errorNumber,
                static_cast<unsigned>(offset >> 16 & 0xFFFF), static_cast<unsigned>(offset & 0xFFFF));
  WriteTerminal(line);
  std::exit(errorNumber);
}

ChildOutcome RunProgram(const std::string& program, const std::string& argumentText) {
  ChildCommand command = CommandForChild(program, argumentText, EnvironmentVariable("SHELL"));
  const char* path = std::getenv("PATH");
  std::string childPath =
      PathForChildren(path == nullptr ? "" : path, path != nullptr, HelperDirectories(OwnProgramPath()));
  AwaitLateAnswers(Ready(), Runtime.Input);
  HandTerminalToChild(Runtime.Terminal);
  HandleEndingSignals(Runtime.Terminal);  // one that came while the output drained: no child then
  ChildOutcome outcome = SpawnAndWait(Runtime.Terminal, command, childPath);
  DiscardLeftoverInput(Runtime.Terminal, Runtime.Input);  // the line still quiet
  TakeTerminalBack(Runtime.Terminal);
  return outcome;
}

bool DisplayIsMonochrome() { return Runtime.Terminal.Caps.Monochrome; }

// Names show in their own script where the terminal takes UTF-8.
bool NamesInOwnScript() { return Runtime.Terminal.Caps.Utf8; }

// ---------------------------------------------------------------------------
// Screen

void ClearScreen() { ClearScreen(Ready()); }
void ClearScreenForExit() { ClearScreenForExit(Ready()); }
void EnterFullScreen() { EnterFullScreen(Ready()); }
uint16_t ConsoleLineBreak() { return ConsoleLineBreak(Ready()); }

void VideoBlockMoved(int left, int top, int right, int bottom, int toLeft, int toTop) {
  VideoBlockMoved(Runtime.Terminal, left, top, right, bottom, toLeft, toTop);
}

// ---------------------------------------------------------------------------
// Keyboard and mouse

bool KeyWaiting() {
  TakeInput();
  if (!TypeAheadEmpty()) return true;
  RefreshTerminal(Runtime.Terminal);
  return false;
}

void TakeKey(uint8_t& character, uint8_t& scanCode) {
  TakeInput();
  while (!TypeAheadTake(character, scanCode)) {
    DropMouseReadings(Runtime.Input);  // a press while a key is awaited is no key
    RefreshTerminal(Runtime.Terminal);
    SleepUntilTerminalInput(Runtime.Input, -1);
    TakeInput();
  }
}

bool WaitForInput(int timeoutMs) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    TakeInput();
    if (InputWaiting()) return true;
    RefreshTerminal(Runtime.Terminal);  // again after each wake: a resize repaints at once
    int left = -1;
    if (timeoutMs >= 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsed >= timeoutMs) return false;
      left = timeoutMs - static_cast<int>(elapsed);
    }
    SleepUntilTerminalInput(Runtime.Input, left);
  }
}

void FlushKeyboardBuffer() {
  Ready();
  FlushTerminalInput(Runtime.Input);
}

bool ResetMouseDriver() { return Runtime.Terminal.MouseReporting; }

void ReadMouseDriver(uint8_t& buttons, int& x, int& y) {
  TakeInput();
  MouseReading reading{0, 0};
  TakeMouseReading(Runtime.Input, reading);
  buttons = reading.Buttons;
  x = Runtime.Input.MouseX;
  y = Runtime.Input.MouseY + reading.RowOffset * 8;
}

void SetMouseDriverPosition(int x, int y) {
  Runtime.Input.MouseX = x;
  Runtime.Input.MouseY = y;
}

bool MouseReportPending() {
  TakeInput();
  return MouseReadingWaiting(Runtime.Input);
}

// ---------------------------------------------------------------------------
// Timer, clock and speaker

void Delay(int milliseconds) {
  RefreshTerminal(Ready());
  if (milliseconds > 0) SleepFor(Runtime.Terminal, milliseconds);
}

void ShowScreen() { RefreshTerminalWithoutWaiting(Ready()); }

int64_t ClockMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void GetDate(int& year, int& month, int& day) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

void GetTime(int& hour, int& minute, int& second) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
}

void ToneOn(unsigned hertz) {
  if (!Runtime.Terminal.ToneDevice || hertz <= 18) return;
  ioctl(STDOUT_FILENO, KIOCSOUND, 1193181 / hertz);
  timespec step = {0, SweepStepNanoseconds};
  nanosleep(&step, nullptr);
}

void ToneOff() {
  if (Runtime.Terminal.ToneDevice) ioctl(STDOUT_FILENO, KIOCSOUND, 0);
}

bool ToneDevicePresent() { return Runtime.Terminal.ToneDevice; }

void RingBell() { WriteTerminal("\a"); }

// ---------------------------------------------------------------------------
// Directories, drives and files

uint16_t FindFirst(SearchRecord& record) { return SystemFindFirst(record); }
uint16_t FindNext(SearchRecord& record) { return SystemFindNext(record); }
uint16_t SearchWholeDirectory(const TakeFoundEntries& take) { return SystemSearchWholeDirectory(take); }
uint16_t GetCurrentDirectory(std::string& path) { return SystemGetCurrentDirectory(path); }
uint16_t ChangeDirectory(const std::string& path) { return SystemChangeDirectory(path); }

int CurrentDriveNumber() {
  std::string current;
  SystemGetCurrentDirectory(current);
  return DriveNumberOfPath(Drives(), current);
}

bool DriveRoot(int driveNumber, std::string& root) { return RootOfDrive(Drives(), driveNumber, root); }
std::string ExpandName(const std::string& name) { return SystemExpandName(name); }
uint16_t DeleteFile(const std::string& name) { return SystemDeleteFile(name); }

int64_t DiskFree(int driveNumber) {
  std::string root;
  return RootOfDrive(Drives(), driveNumber, root) ? SystemDiskFree(root) : -1;
}

int64_t DiskSize(int driveNumber) {
  std::string root;
  return RootOfDrive(Drives(), driveNumber, root) ? SystemDiskSize(root) : -1;
}

FileIdentity IdentityOfFile(const std::string& path) { return SystemIdentityOfFile(path); }

uint16_t ReadWholeFile(const std::string& path, std::string& contents) {
  return SystemReadWholeFile(path, contents);
}

uint16_t CreateNewFile(const std::string& path, const std::string& contents, FileIdentity* written) {
  return SystemCreateNewFile(path, contents, written);
}

uint16_t MakePrivateDirectory(std::string& path) {
  const char* base = getenv("TMPDIR");
  return SystemMakePrivateDirectory(base != nullptr && *base != '\0' ? base : "/tmp", path);
}

uint16_t RemoveDirectory(const std::string& path) { return SystemRemoveDirectory(path); }

bool OthersMayReplaceFilesIn(const std::string& directory) {
  return SystemOthersMayReplaceFilesIn(directory);
}

uint16_t WriteFileAtomically(const std::string& path, const std::string& contents, FileIdentity* written) {
  return SystemWriteFileAtomically(path, contents, written);
}
