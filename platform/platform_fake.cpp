// The in-memory platform: everything a test needs to drive the program
// headless and read back what it did. Files and directories are real.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

#include "platform/terminal/code_page_437.h"
#include "platform/fake_platform.h"
#include "platform/posix/file_system.h"
#include "platform/type_ahead.h"
#include "platform/video_memory.h"

namespace {

// One event of the key and mouse script. IsMouse decides which fields count, and AfterMs is
// measured from the moment the previous event was delivered, not from the start of the test.
struct ScriptEvent {
  bool IsMouse;
  uint8_t Character;
  uint8_t ScanCode;
  uint8_t Buttons;
  int Columns;
  int Rows;
  int AfterMs;
};

// A delivered mouse report waiting for ReadMouseDriver. Columns and Rows are cell moves, which are
// turned into pixels (8 per cell) only when the report is read.
struct MouseReport {
  uint8_t Buttons;
  int Columns;
  int Rows;
};

// All of the fake's own state is in one value, so FakeReset can rebuild it with a single
// assignment. Video memory, the cursor and type-ahead live outside it.
struct FakeState {
  std::deque<ScriptEvent> Script;
  std::deque<MouseReport> MouseReports;
  // The fake time at which the last script event was delivered. The next event is due at
  // LastTakenAt plus its AfterMs.
  int64_t LastTakenAt = 0;
  int KeysTaken = 0;
  bool MousePresent = false;
  int MouseX = 0;
  int MouseY = 0;
  int64_t Now = 0;         // milliseconds since the fake's start
  int64_t StartOfDay = 0;  // milliseconds since midnight at Now = 0
  int Year = 1991, Month = 3, Day = 5;
  int LongestWait = 0;
  bool Monochrome = false;
  bool OwnScript = true;
  bool FullScreen = true;
  bool ToneDevice = true;
  std::vector<FakeToneEvent> Tones;
  int Bells = 0;
  std::vector<FakeChildRun> ChildRuns;
  bool ChildStarts = true;
  int ChildStatus = 0;
  std::function<void(const FakeChildRun&)> ChildAction;
  std::map<std::string, std::string> Environment;
  std::vector<std::string> Ancestors;
  std::vector<std::string> Arguments;
  std::string OwnPath = "/usr/local/bin/porthaul";
  std::vector<FakeDrive> Drives;
  // For each operation, the error code to return and how many calls are left. TakeFailure erases
  // the entry when the count reaches zero.
  std::map<FakeOperation, std::pair<uint16_t, int>> Failures;
  std::vector<SearchRecord> ExtraEntries;
  // While SearchingExtras is set, FindNext reads ExtraEntries from this position instead of asking
  // the system search.
  size_t ExtraPosition = 0;
  bool SearchingExtras = false;
  std::string RuntimeErrorLine;
  std::vector<FakeBlockMove> BlockMoves;
  int SearchPace = 0;  // ms the clock moves per entry a whole-directory search finds
  std::vector<FakeShowing> Showings;
};

// A function-local static gives one state for the whole test process, built on first use.
FakeState& State() {
  static FakeState state;
  return state;
}

// Returns true with the armed code and counts one call down. For example, FakeFail(WriteFile, 101,
// 2) makes the next two writes return 101, and the third reaches the file system. A count of 0 or
// less never fires.
bool TakeFailure(FakeOperation operation, uint16_t& code) {
  auto found = State().Failures.find(operation);
  if (found == State().Failures.end() || found->second.second <= 0) return false;
  code = found->second.first;
  if (--found->second.second == 0) State().Failures.erase(found);
  return true;
}

// Throwing instead of exiting unwinds the stack back to RunUntilEnd, which reports the exit code
// and the reason to the test.
[[noreturn]] void EndWith(int code, bool runtimeError, bool endOfInput) {
  throw FakeProgramEnd{code, runtimeError, endOfInput};
}

// Moves scripted events whose time has come into the type-ahead buffer or
// the mouse queue. Returns true when the head of the script is due.
bool DeliverDueEvents() {
  FakeState& s = State();
  bool delivered = false;
  while (!s.Script.empty()) {
    ScriptEvent& next = s.Script.front();
    // Because LastTakenAt moves to Now on every delivery, one pass delivers only events with
    // AfterMs 0 after the first. Example: keys with afterMs 100 and 50 arrive at Now 100 and then
    // 150.
    if (s.Now < s.LastTakenAt + next.AfterMs) break;
    if (next.IsMouse) {
      // A mouse report always queues. Only a key can be held back, when the type-ahead buffer is
      // full.
      s.MouseReports.push_back({next.Buttons, next.Columns, next.Rows});
    } else if (!TypeAheadPut(next.Character, next.ScanCode)) {
      break;  // no room: it waits in the script, nothing is lost
    }
    s.LastTakenAt = s.Now;
    s.Script.pop_front();
    delivered = true;
  }
  return delivered;
}

// Delivering first means an event whose time has come counts as input before anyone reads it.
bool InputThere() {
  DeliverDueEvents();
  return !TypeAheadEmpty() || !State().MouseReports.empty();
}

// Fake time moves only here, through waits and delays, so LongestWait holds the largest single
// step.
void Advance(int64_t milliseconds) {
  State().Now += milliseconds;
  if (milliseconds > State().LongestWait) State().LongestWait = static_cast<int>(milliseconds);
}

// Drive numbers count A as 1, so C is 3. The first drive in the table with that letter wins.
const FakeDrive* DriveByNumber(int driveNumber) {
  for (const FakeDrive& drive : State().Drives)
    if (drive.Letter - 'A' + 1 == driveNumber) return &drive;
  return nullptr;
}

// Turns the injected drives into the mount list that DriveNumberOfPath and RootOfDrive work on, in
// place of the real mounts.
std::vector<DriveMount> DriveTable() {
  std::vector<DriveMount> table;
  for (const FakeDrive& drive : State().Drives) table.push_back({drive.Letter, drive.Root});
  return table;
}

uint16_t NextExtraEntry(SearchRecord& record) {
  FakeState& s = State();
  if (s.ExtraPosition >= s.ExtraEntries.size()) {
    s.SearchingExtras = false;
    return ErrorNoMoreFiles;
  }
  // Keeps the open search's Handle, which copying the stored entry over record would otherwise
  // replace. At the end of the extras, SearchingExtras is cleared.
  std::shared_ptr<void> handle = record.Handle;
  record = s.ExtraEntries[s.ExtraPosition++];
  record.Handle = handle;
  return ErrorNone;
}

}  // namespace

// ---------------------------------------------------------------------------
// Controls

void FakeReset() {
  // Every FakeState field returns to its initializer; StartOfDay and Drives are then set by hand.
  State() = FakeState();
  // 14:07:00 is 50 820 s after midnight, so StartOfDay is 50 820 000 ms.
  State().StartOfDay = (14 * 3600 + 7 * 60) * 1000LL;
  State().Drives = {{'C', "/", 0, 0}};
  // The video memory, cursor and type-ahead buffer are shared with the real platform and sit
  // outside FakeState, so they need their own reset.
  BlankVideoMemory();
  HardwareCursor = {1, 1, 6, 7};
  ResetTypeAhead();
}

// A body that ends through EndProgram, RuntimeErrorStop or a script running out throws
// FakeProgramEnd. One that returns normally reports ExitCode -1 with both flags false.
FakeProgramEnd RunUntilEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const FakeProgramEnd& end) {
    return end;
  }
  return {-1, false, false};
}

std::string FakeRuntimeErrorLine() { return State().RuntimeErrorLine; }

void FakeQueueKey(uint8_t character, uint8_t scanCode, int afterMs) {
  State().Script.push_back({false, character, scanCode, 0, 0, 0, afterMs});
}

void FakeQueueExtended(uint8_t scanCode, int afterMs) { FakeQueueKey(0, scanCode, afterMs); }

// Each byte becomes a key with scan code 0 and no delay, so a multi-byte UTF-8 character arrives
// as several keys.
void FakeQueueText(std::string_view text) {
  for (char c : text) FakeQueueKey(static_cast<uint8_t>(c));
}

void FakeQueueMouse(uint8_t buttons, int columns, int rows, int afterMs) {
  State().Script.push_back({true, 0, 0, buttons, columns, rows, afterMs});
}

void FakeSetMousePresent(bool present) { State().MousePresent = present; }
size_t FakePendingScriptEvents() { return State().Script.size(); }
int FakeKeysTaken() { return State().KeysTaken; }

// StartOfDay is chosen so that StartOfDay + Now gives the set time right now. At Now 5000, setting
// 10:00:00 gives 36 000 000 - 5000 = 35 995 000. The date is stored as given and never advances.
void FakeSetClock(int year, int month, int day, int hour, int minute, int second) {
  State().Year = year;
  State().Month = month;
  State().Day = day;
  State().StartOfDay = (hour * 3600LL + minute * 60 + second) * 1000 - State().Now;
}

int64_t FakeNowMilliseconds() { return State().Now; }
int FakeLongestWaitMilliseconds() { return State().LongestWait; }

void FakeSetMonochrome(bool monochrome) { State().Monochrome = monochrome; }
void FakeSetOwnScript(bool ownScript) { State().OwnScript = ownScript; }

// The right half of a wide character gives "" so the character counts once in FakeTextUtf8. A cell
// with its own text returns those bytes; a plain cell returns the code page 437 glyph of its
// character byte.
std::string FakeCellUtf8(int col, int row) {
  int cell = (row - 1) * ScreenColumns + (col - 1);
  const CellText& text = VideoText[cell];
  if (text.Kind == CellKind::WideRight) return "";
  if (text.Kind != CellKind::Plain) return std::string(text.Bytes, text.Length);
  return Cp437Glyph(VideoMemory[cell * 2]);
}

std::string FakeTextUtf8(int left, int right, int row) {
  std::string text;
  for (int col = left; col <= right; ++col) text += FakeCellUtf8(col, row);
  return text;
}

static bool OnScreen(int col, int row) {
  return col >= 1 && col <= ScreenColumns && row >= 1 && row <= ScreenRows;
}

// A cell off the screen reads as 0: a test that asks for one is told nothing.
uint8_t FakeChar(int col, int row) {
  return OnScreen(col, row) ? VideoMemory[((row - 1) * ScreenColumns + (col - 1)) * 2] : 0;
}
uint8_t FakeAttr(int col, int row) {
  return OnScreen(col, row) ? VideoMemory[((row - 1) * ScreenColumns + (col - 1)) * 2 + 1] : 0;
}

// Columns are clamped to the screen, so FakeText(0, 200, r) returns ScreenColumns bytes. A row off
// the screen reads as bytes of 0 from FakeChar.
std::string FakeText(int left, int right, int row) {
  std::string text;
  for (int col = std::max(left, 1); col <= std::min(right, ScreenColumns); ++col)
    text += static_cast<char>(FakeChar(col, row));
  return text;
}

std::string FakeRowText(int row) { return FakeText(1, 80, row); }
bool FakeInFullScreen() { return State().FullScreen; }

const std::vector<FakeToneEvent>& FakeTones() { return State().Tones; }
int FakeBells() { return State().Bells; }
void FakeSetToneDevice(bool present) { State().ToneDevice = present; }
void FakeClearSoundLog() {
  State().Tones.clear();
  State().Bells = 0;
}

const std::vector<FakeChildRun>& FakeChildRuns() { return State().ChildRuns; }
void FakeSetChildOutcome(bool started, int exitStatus) {
  State().ChildStarts = started;
  State().ChildStatus = exitStatus;
}
void FakeSetChildAction(std::function<void(const FakeChildRun&)> action) {
  State().ChildAction = std::move(action);
}

void FakeSetAncestors(const std::vector<std::string>& names) { State().Ancestors = names; }

void FakeSetEnvironment(const std::string& name, const std::string& value) {
  State().Environment[name] = value;
}
void FakeSetArguments(const std::vector<std::string>& arguments) { State().Arguments = arguments; }
void FakeSetOwnProgramPath(const std::string& path) { State().OwnPath = path; }
void FakeSetDrives(const std::vector<FakeDrive>& drives) { State().Drives = drives; }

// Arming again replaces the count left for the operation instead of adding to it.
void FakeFail(FakeOperation operation, uint16_t code, int times) {
  State().Failures[operation] = {code, times};
}

void FakeAddSearchEntry(const SearchRecord& entry) { State().ExtraEntries.push_back(entry); }
void FakeSetSearchPace(int millisecondsPerEntry) { State().SearchPace = millisecondsPerEntry; }
const std::vector<FakeShowing>& FakeShowings() { return State().Showings; }

// ---------------------------------------------------------------------------
// Console runtime

void StartConsoleRuntime(int, char**) {}
int ArgumentCount() { return static_cast<int>(State().Arguments.size()); }
// Argument(1) is Arguments[0]; zero, negative numbers and numbers past the list give "".
std::string Argument(int number) {
  if (number < 1 || number > ArgumentCount()) return "";
  return State().Arguments[number - 1];
}
std::string OwnProgramPath() { return State().OwnPath; }
std::string EnvironmentVariable(const char* name) {
  auto found = State().Environment.find(name);
  return found == State().Environment.end() ? "" : found->second;
}

bool StartedUnder(const std::string& programName) {
  for (const std::string& name : State().Ancestors)
    if (name == programName) return true;
  return false;
}

void EndProgram(int exitCode) { EndWith(exitCode, false, false); }

// The address is always 0000:0000. The line is kept for FakeRuntimeErrorLine, and the error number
// becomes the exit code.
void RuntimeErrorStop(uint16_t errorNumber) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %u at 0000:0000.", errorNumber);
  State().RuntimeErrorLine = line;
  EndWith(errorNumber, true, false);
}

void ClearScreen() {
  // FakeInFullScreen reports this flag; only EnterFullScreen sets it again.
  State().FullScreen = false;
  BlankVideoMemory();
  HardwareCursor.Col = 1;
  HardwareCursor.Row = 1;
}

void ClearScreenForExit() { ClearScreen(); }
void EnterFullScreen() { State().FullScreen = true; }

uint16_t ConsoleLineBreak() {
  uint16_t code;
  // An armed failure returns before the cursor moves.
  if (TakeFailure(FakeOperation::ConsoleLineBreak, code)) return code;
  HardwareCursor.Col = 1;
  if (HardwareCursor.Row < ScreenRows) {
    ++HardwareCursor.Row;
  } else {  // scroll the screen up one row
    for (int i = 0; i < (ScreenRows - 1) * ScreenColumns * 2; ++i)
      VideoMemory[i] = VideoMemory[i + ScreenColumns * 2];
    for (int col = 0; col < ScreenColumns; ++col) {
      VideoMemory[((ScreenRows - 1) * 80 + col) * 2] = ' ';
      VideoMemory[((ScreenRows - 1) * 80 + col) * 2 + 1] = 0x07;
    }
  }
  return ErrorNone;
}

// The run is recorded and the action runs even when the child is set not to start. Such a child
// reports Started false with status 127, whatever status was set.
ChildOutcome RunProgram(const std::string& program, const std::string& argumentText) {
  FakeChildRun run{program, argumentText};
  State().ChildRuns.push_back(run);
  if (State().ChildAction) State().ChildAction(run);
  if (!State().ChildStarts) return {false, 127};
  return {true, State().ChildStatus};
}

bool DisplayIsMonochrome() { return State().Monochrome; }
bool NamesInOwnScript() { return State().OwnScript; }

void VideoBlockMoved(int left, int top, int right, int bottom, int toLeft, int toTop) {
  State().BlockMoves.push_back({left, top, right, bottom, toLeft, toTop});
}

const std::vector<FakeBlockMove>& FakeBlockMoves() { return State().BlockMoves; }
void FakeClearBlockMoves() { State().BlockMoves.clear(); }

// ---------------------------------------------------------------------------
// Keyboard and mouse

bool KeyWaiting() {
  DeliverDueEvents();
  return !TypeAheadEmpty();
}

void TakeKey(uint8_t& character, uint8_t& scanCode) {
  // A wait may bring only a mouse report. When no key comes with it, that report is dropped so the
  // loop goes on to the next event instead of spinning. An empty script ends the program with
  // EndOfInput set.
  while (!TypeAheadTake(character, scanCode)) {
    if (!WaitForInput(-1)) EndWith(0, false, true);
    if (!State().MouseReports.empty() && TypeAheadEmpty()) State().MouseReports.pop_front();
  }
  ++State().KeysTaken;
}

// Time jumps straight to the next event's due time instead of passing in steps. Example: at Now
// 1000 with the next event due at 1500, a timeout of 200 moves the clock to 1200 and returns
// false; a timeout of 800 moves it to 1500 and delivers the event.
bool WaitForInput(int timeoutMs) {
  FakeState& s = State();
  if (InputThere()) return true;
  if (s.Script.empty()) {
    // With nothing left in the script an unlimited wait could never end, so the program ends with
    // EndOfInput set.
    if (timeoutMs < 0) EndWith(0, false, true);
    Advance(timeoutMs);
    return false;
  }
  int64_t due = s.LastTakenAt + s.Script.front().AfterMs;
  if (timeoutMs >= 0 && due > s.Now + timeoutMs) {
    Advance(timeoutMs);
    return false;
  }
  // A due time already passed, such as a key held back by a full buffer, moves the clock by 0.
  Advance(due > s.Now ? due - s.Now : 0);
  return InputThere();
}

void FlushKeyboardBuffer() {
  // Due events are delivered before the reset so they are flushed as typed-ahead keys would be.
  // Events not yet due stay in the script.
  DeliverDueEvents();
  ResetTypeAhead();
}

bool ResetMouseDriver() { return State().MousePresent; }

// Takes one report per call and returns the position the program last set plus that report's move.
// MouseX and MouseY are left as they are, so moves do not add up. Example: set (80, 40) and a move
// of 2 columns and -1 row give (96, 32). With no report, buttons are 0.
void ReadMouseDriver(uint8_t& buttons, int& x, int& y) {
  FakeState& s = State();
  DeliverDueEvents();
  buttons = 0;
  x = s.MouseX;
  y = s.MouseY;
  if (s.MouseReports.empty()) return;
  MouseReport report = s.MouseReports.front();
  s.MouseReports.pop_front();
  buttons = report.Buttons;
  x += report.Columns * 8;
  y += report.Rows * 8;
}

void SetMouseDriverPosition(int x, int y) {
  State().MouseX = x;
  State().MouseY = y;
}

bool MouseReportPending() {
  DeliverDueEvents();
  return !State().MouseReports.empty();
}

// ---------------------------------------------------------------------------
// Timer, clock and speaker

void Delay(int milliseconds) { Advance(milliseconds); }

// Records all rows as code page 437 bytes together with the fake time, so a test can see what was
// on screen mid-work.
void ShowScreen() {
  std::string screen;
  for (int row = 1; row <= ScreenRows; ++row) screen += FakeRowText(row);
  State().Showings.push_back({State().Now, screen});
}

int64_t ClockMilliseconds() { return State().Now; }

void GetDate(int& year, int& month, int& day) {
  year = State().Year;
  month = State().Month;
  day = State().Day;
}

// Wraps at 86 400 s, so the time passes midnight while the date stays. Example: StartOfDay 50 820
// 000 and Now 90 000 give 50 910 s, which is 14:08:30.
void GetTime(int& hour, int& minute, int& second) {
  int64_t ofDay = ((State().StartOfDay + State().Now) / 1000) % 86400;
  hour = static_cast<int>(ofDay / 3600);
  minute = static_cast<int>(ofDay / 60 % 60);
  second = static_cast<int>(ofDay % 60);
}

// Without a tone device, tones are dropped and nothing is logged, matching ToneDevicePresent
// returning false.
void ToneOn(unsigned hertz) {
  if (State().ToneDevice) State().Tones.push_back({hertz, State().Now});
}

void ToneOff() {
  if (State().ToneDevice) State().Tones.push_back({0, State().Now});
}

bool ToneDevicePresent() { return State().ToneDevice; }
void RingBell() { ++State().Bells; }

// ---------------------------------------------------------------------------
// Directories, drives and files

uint16_t FindFirst(SearchRecord& record) {
  uint16_t code;
  if (TakeFailure(FakeOperation::FindFirst, code)) return code;
  // Each FindFirst restarts the extras from the first, so every new search sees them after the
  // real entries.
  State().ExtraPosition = 0;
  State().SearchingExtras = false;
  uint16_t result = SystemFindFirst(record);
  // Extras are used only when the real search ends with ErrorNoMoreFiles; any other error passes
  // through.
  if (result == ErrorNoMoreFiles && !State().ExtraEntries.empty()) {
    State().SearchingExtras = true;
    return NextExtraEntry(record);
  }
  return result;
}

uint16_t FindNext(SearchRecord& record) {
  uint16_t code;
  if (TakeFailure(FakeOperation::FindNext, code)) return code;
  // Once the extras have started, the system search is not asked again.
  if (State().SearchingExtras) return NextExtraEntry(record);
  uint16_t result = SystemFindNext(record);
  if (result == ErrorNoMoreFiles && !State().ExtraEntries.empty()) {
    State().SearchingExtras = true;
    return NextExtraEntry(record);
  }
  return result;
}

// One entry per run, through the searches above (their failure switches and
// extra entries hold), the clock moving by the search pace for each.
uint16_t SearchWholeDirectory(const TakeFoundEntries& take) {
  SearchRecord record{};
  uint16_t code = FindFirst(record);
  while (code == ErrorNone) {
    // The pace is added before each entry is handed over, so three entries at pace 10 move the
    // clock 30 ms.
    Advance(State().SearchPace);
    FoundEntry found{record.Name, record.Attributes, record.Stamp, record.Size};
    // When take returns false the search stops, and this counts as success.
    if (!take(std::span<const FoundEntry>(&found, 1))) return ErrorNone;
    code = FindNext(record);
  }
  // Reaching the end is success; any other code, such as an armed FindNext failure, is returned as
  // it is.
  return code == ErrorNoMoreFiles ? uint16_t{ErrorNone} : code;
}

uint16_t GetCurrentDirectory(std::string& path) { return SystemGetCurrentDirectory(path); }

uint16_t ChangeDirectory(const std::string& path) {
  uint16_t code;
  // An empty path changes nothing, so it does not use up an armed failure.
  if (!path.empty() && TakeFailure(FakeOperation::ChangeDirectory, code)) return code;
  return SystemChangeDirectory(path);
}

// The drive is judged against the injected drive table, not the machine's real mounts.
int CurrentDriveNumber() {
  std::string current;
  SystemGetCurrentDirectory(current);
  return DriveNumberOfPath(DriveTable(), current);
}

bool DriveRoot(int driveNumber, std::string& root) { return RootOfDrive(DriveTable(), driveNumber, root); }

std::string ExpandName(const std::string& name) { return SystemExpandName(name); }

uint16_t DeleteFile(const std::string& name) {
  uint16_t code;
  if (TakeFailure(FakeOperation::DeleteFile, code)) return code;
  return SystemDeleteFile(name);
}

// Free space and size come from the injected table; a drive missing from it gives -1.
int64_t DiskFree(int driveNumber) {
  const FakeDrive* drive = DriveByNumber(driveNumber);
  return drive == nullptr ? -1 : drive->Free;
}

int64_t DiskSize(int driveNumber) {
  const FakeDrive* drive = DriveByNumber(driveNumber);
  return drive == nullptr ? -1 : drive->Size;
}

FileIdentity IdentityOfFile(const std::string& path) { return SystemIdentityOfFile(path); }

uint16_t ReadWholeFile(const std::string& path, std::string& contents) {
  uint16_t code;
  if (TakeFailure(FakeOperation::ReadFile, code)) return code;
  return SystemReadWholeFile(path, contents);
}

uint16_t WriteFileAtomically(const std::string& path, const std::string& contents, FileIdentity* written) {
  uint16_t code;
  if (TakeFailure(FakeOperation::WriteFile, code)) return code;
  return SystemWriteFileAtomically(path, contents, written);
}

uint16_t CreateNewFile(const std::string& path, const std::string& contents, FileIdentity* written) {
  uint16_t code;
  if (TakeFailure(FakeOperation::CreateFile, code)) return code;
  return SystemCreateNewFile(path, contents, written);
}

uint16_t MakePrivateDirectory(std::string& path) {
  // The base is read through the fake environment, so FakeSetEnvironment("TMPDIR", ...) decides
  // where the directory goes.
  std::string base = EnvironmentVariable("TMPDIR");
  if (base.empty()) base = "/tmp";
  uint16_t code;
  if (TakeFailure(FakeOperation::MakeDirectory, code)) {
    // On an armed failure, path gets the base directory, as the real call names the directory that
    // refused it.
    path = base;
    return code;
  }
  return SystemMakePrivateDirectory(base, path);
}

uint16_t RemoveDirectory(const std::string& path) { return SystemRemoveDirectory(path); }

bool OthersMayReplaceFilesIn(const std::string& directory) {
  return SystemOthersMayReplaceFilesIn(directory);
}
