// Controls of the in-memory platform used by the tests: scripted keys and
// mouse reports, a clock that moves only when the program waits, recorded
// tones, bells and child programs, an injected drive table and switches
// that make a file or directory step fail. Files and directories are real
// (tests use temporary directories).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// Puts every part of the fake back to its start: blank screen (attribute 07h),
// empty key script, clock at 1991-03-05 14:07:00, colour display, no mouse,
// tones on, no drives but C: = "/", no failures, no recorded events.
void FakeReset();

// ---- Ending the program. The fake's EndProgram and RuntimeErrorStop throw
// FakeProgramEnd; RunUntilEnd catches it.
struct FakeProgramEnd {
  int ExitCode;
  bool RuntimeError;  // ended by the run-time error stop
  bool EndOfInput;    // ended because the key script ran out while waiting
};
// Runs body; returns how the program ended, or ExitCode -1 when body returned.
FakeProgramEnd RunUntilEnd(const std::function<void()>& body);
std::string FakeRuntimeErrorLine();  // the stop's line, empty when none

// ---- Keys and mouse. Each scripted event becomes available once the fake
// clock has advanced afterMs past the moment the previous one was taken.
void FakeQueueKey(uint8_t character, uint8_t scanCode = 0, int afterMs = 0);
void FakeQueueExtended(uint8_t scanCode, int afterMs = 0);  // (0, scan)
void FakeQueueText(std::string_view text);                  // plain keys
// One mouse report: buttons (1 left, 2 right, 3 both) and the pointer moved
// by (columns, rows) cells from where the program last put it.
void FakeQueueMouse(uint8_t buttons, int columns, int rows, int afterMs = 0);
void FakeSetMousePresent(bool present);
size_t FakePendingScriptEvents();
// Keys handed to TakeKey so far, as (character, scan code) pairs.
int FakeKeysTaken();

// ---- Clock.
void FakeSetClock(int year, int month, int day, int hour, int minute, int second);
int64_t FakeNowMilliseconds();      // since the fake's start
int FakeLongestWaitMilliseconds();  // the longest single wait so far

// ---- Video.
void FakeSetMonochrome(bool monochrome);
// Whether names show in their own script (a UTF-8 terminal); true at reset.
void FakeSetOwnScript(bool ownScript);
// The UTF-8 a cell shows: its text beyond code page 437, or its glyph; ""
// for the second half of a double-width character.
std::string FakeCellUtf8(int col, int row);
// Columns left..right of a row as the terminal would show them, in UTF-8.
std::string FakeTextUtf8(int left, int right, int row);
uint8_t FakeChar(int col, int row);
uint8_t FakeAttr(int col, int row);
std::string FakeRowText(int row);  // 80 bytes of code page 437
// Text of columns left..right of a row.
std::string FakeText(int left, int right, int row);
// The block moves the program announced (VideoBlockMoved), oldest first.
struct FakeBlockMove {
  int Left, Top, Right, Bottom, ToLeft, ToTop;
};
const std::vector<FakeBlockMove>& FakeBlockMoves();
void FakeClearBlockMoves();
// The view the program is in: true after EnterFullScreen, false after
// ClearScreen.
bool FakeInFullScreen();

// ---- Sound.
struct FakeToneEvent {
  unsigned Hertz;  // 0 = tone off
  int64_t AtMilliseconds;
};
const std::vector<FakeToneEvent>& FakeTones();
int FakeBells();
void FakeSetToneDevice(bool present);
void FakeClearSoundLog();

// ---- Child programs.
struct FakeChildRun {
  std::string Program;       // the value handed as the interpreter
  std::string ArgumentText;  // " /C " + command, or empty
};
const std::vector<FakeChildRun>& FakeChildRuns();
// What the next children do: their exit status, whether they start, and an
// optional action run in their place (to write files, queue keys, ...).
void FakeSetChildOutcome(bool started, int exitStatus);
void FakeSetChildAction(std::function<void(const FakeChildRun&)> action);

// ---- Environment, arguments and the program's path.
void FakeSetEnvironment(const std::string& name, const std::string& value);
void FakeSetAncestors(const std::vector<std::string>& names);  // for StartedUnder
void FakeSetArguments(const std::vector<std::string>& arguments);
void FakeSetOwnProgramPath(const std::string& path);

// ---- Drives. Replaces the drive table (C: is "/" until set).
struct FakeDrive {
  char Letter;       // 'C'...'Z'
  std::string Root;  // mount point
  int64_t Size;      // bytes
  int64_t Free;      // bytes
};
void FakeSetDrives(const std::vector<FakeDrive>& drives);

// ---- Failures: the next calls of an operation return code.
enum class FakeOperation {
  FindFirst,
  FindNext,
  ChangeDirectory,
  WriteFile,
  DeleteFile,
  ReadFile,
  ConsoleLineBreak,
  CreateFile,
  MakeDirectory
};
void FakeFail(FakeOperation operation, uint16_t code, int times = 1);
// Extra entries that the next searches return after the real ones.
void FakeAddSearchEntry(const SearchRecord& entry);
// How far the clock moves for each entry a whole-directory search finds (0
// at reset): a slow disk.
void FakeSetSearchPace(int millisecondsPerEntry);

// ---- The screen as shown mid-work (ShowScreen), oldest first.
struct FakeShowing {
  int64_t AtMilliseconds;  // the fake clock then
  std::string Screen;      // rows 1 to 25, 80 bytes of code page 437 each
};
const std::vector<FakeShowing>& FakeShowings();
