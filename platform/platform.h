// The one seam between Porthaul and the machine: every operation of the
// console runtime, the keyboard, the mouse, the speaker, the clock, the
// file system and child programs that the upper layers call.
//
// Two implementations link against this header: platform_posix (a real
// terminal on Linux) and platform_fake (in memory, for tests). The video
// memory, the cursor record and the emulated type-ahead buffer are shared
// by both and live in video_memory.h and type_ahead.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// PC-style error codes returned by the file and directory operations.
enum : uint16_t {
  ErrorNone = 0,
  ErrorFileNotFound = 2,
  ErrorPathNotFound = 3,
  ErrorAccessDenied = 5,
  ErrorInvalidDrive = 15,
  ErrorNoMoreFiles = 18,
  ErrorDiskRead = 100,
  ErrorDiskWrite = 101,
  ErrorDriveNotReady = 152,  // 150 + critical error 2
  ErrorOutOfMemory = 203,
};

// Attribute bits of a directory search.
enum : uint8_t {
  AttributeReadOnly = 0x01,
  AttributeHidden = 0x02,
  AttributeSystem = 0x04,
  AttributeDirectory = 0x10,
  AttributeArchive = 0x20,
};

// ---------------------------------------------------------------------------
// Console runtime

// Starts the runtime: checks the terminal, enters raw mode, installs the
// handlers that restore the terminal on every way out. The real one ends
// the program with one line on stderr and status 2 when the terminal is
// unusable (not a terminal, smaller than 80 x 23, TERM unset or unknown).
void StartConsoleRuntime(int argumentCount, char** arguments);

int ArgumentCount();                                // words after the program name
std::string Argument(int number);                   // 1-based; empty when absent
std::string OwnProgramPath();                       // full path of the running executable
std::string EnvironmentVariable(const char* name);  // empty when unset
// Whether a program of this name (e.g. "mosh-server") is among the
// program's ancestors: its parent, the parent's parent and so on.
bool StartedUnder(const std::string& programName);

// Ends the program with the terminal restored. A keystroke with character
// 0 left in the type-ahead buffer is passed on to the next reader of the
// terminal where the system allows it.
[[noreturn]] void EndProgram(int exitCode);

// "Runtime error N at XXXX:XXXX." on the normal screen, status N.
[[noreturn]] void RuntimeErrorStop(uint16_t errorNumber);

// Console steps. ClearScreen leaves the full-screen view for the console
// (the terminal's normal screen), clears it and puts the cursor at (1, 1);
// every video cell becomes a blank in attribute 07h. Later drawing shows
// on the console until EnterFullScreen.
void ClearScreen();
// The exit sequence's clear: the terminal comes back as it was before the
// program (or, after console output, a new line is started below it).
void ClearScreenForExit();
// Enters (or stays in) the full-screen view; the next refresh repaints all.
void EnterFullScreen();
// Cursor to column 1 of the next row. Returns an error code (0 = done).
uint16_t ConsoleLineBreak();

// Runs a child through the command interpreter and waits for it. program
// is the value of COMSPEC (may be empty); argumentText is " /C " followed by
// a command, or empty for an interactive shell. The terminal is handed to
// the child and taken back afterwards. When the interpreter cannot be
// started, one line naming it and the reason is printed on the console.
struct ChildOutcome {
  bool Started;    // the interpreter ran
  int ExitStatus;  // its exit status (128 + signal when killed)
};
ChildOutcome RunProgram(const std::string& program, const std::string& argumentText);

// ---------------------------------------------------------------------------
// Video

// True when the display shows no colours (B000h in VideoSegment terms).
bool DisplayIsMonochrome();
// Tells the refresher that the cells of rows top..bottom, columns
// left..right of the video memory were just moved to rows toTop.., columns
// toLeft..: a terminal that can scroll part of its screen is then sent a
// scroll instead of every moved cell.
void VideoBlockMoved(int left, int top, int right, int bottom, int toLeft, int toTop);
// True when file names are shown in their own script: the terminal's
// locale is UTF-8, so cells may carry characters beyond code page 437
// (VideoText). Otherwise names show in code page 437, "?" for the rest.
bool NamesInOwnScript();

// ---------------------------------------------------------------------------
// Keyboard (the type-ahead buffer itself is in type_ahead.h)

// True when a keystroke waits in the type-ahead buffer; takes in any terminal
// input that has arrived, without waiting.
bool KeyWaiting();
// Takes the next keystroke (character code, scan code), waiting for one.
void TakeKey(uint8_t& character, uint8_t& scanCode);
// Sleeps until a keystroke waits, a mouse report is pending or timeoutMs
// has passed (timeoutMs < 0: no limit). True when input is there.
bool WaitForInput(int timeoutMs);
// Empties the type-ahead buffer, the terminal's input queue and any
// half-decoded bytes.
void FlushKeyboardBuffer();

// ---------------------------------------------------------------------------
// Mouse driver (virtual pixels, 8 per cell)

bool ResetMouseDriver();
void ReadMouseDriver(uint8_t& buttons, int& x, int& y);
void SetMouseDriverPosition(int x, int y);
bool MouseReportPending();

// ---------------------------------------------------------------------------
// Timer, clock and speaker

void Delay(int milliseconds);  // sleeps
// Shows the video memory on the terminal now, without waiting: the refresh
// that otherwise runs when the program is about to wait.
void ShowScreen();
// A steady clock for intervals, in milliseconds from an arbitrary start.
int64_t ClockMilliseconds();
void GetDate(int& year, int& month, int& day);
void GetTime(int& hour, int& minute, int& second);
void ToneOn(unsigned hertz);
void ToneOff();
bool ToneDevicePresent();  // false: no tones, Beep rings the bell instead
void RingBell();

// ---------------------------------------------------------------------------
// Directories, drives and files. Paths are POSIX paths; drives are numbered
// A = 1 and C: is the file system mounted at "/".

struct SearchRecord {
  std::string Name;              // the entry's real name
  uint8_t Attributes;            // AttributeDirectory, AttributeReadOnly, ...
  uint32_t Stamp;                // packed FAT date (high word) and time (low word)
  uint64_t Size;                 // bytes
  std::shared_ptr<void> Handle;  // the open search; released with the record
};
// Searches the current directory; hidden entries, "." and system entries
// are left out. Returns ErrorNoMoreFiles at the end.
uint16_t FindFirst(SearchRecord& record);
uint16_t FindNext(SearchRecord& record);

// One entry of a whole-directory search, as FindFirst and FindNext fill it.
struct FoundEntry {
  std::string_view Name;  // the real name; valid only during the call it is handed to
  uint8_t Attributes;     // AttributeDirectory, AttributeReadOnly, ...
  uint32_t Stamp;         // packed FAT date (high word) and time (low word)
  uint64_t Size;          // bytes
};
// Hands the found entries over, a run at a time, on the searching thread;
// false ends the search.
using TakeFoundEntries = std::function<bool(std::span<const FoundEntry> run)>;
// Searches the whole current directory for the entries FindFirst and
// FindNext would find, with the status calls spread over a few threads for
// a large directory. Between runs the caller may draw (the count of a long
// reading). Returns ErrorNone at the end (or when take ended it), else the
// error that ended the search; the runs handed over before it stay valid.
uint16_t SearchWholeDirectory(const TakeFoundEntries& take);

uint16_t GetCurrentDirectory(std::string& path);
uint16_t ChangeDirectory(const std::string& path);  // empty path: no change
int CurrentDriveNumber();                           // the drive holding the current directory
// The root (mount point) of a drive; false when the drive does not exist.
bool DriveRoot(int driveNumber, std::string& root);
// Current directory in front, "." and ".." resolved; case kept.
std::string ExpandName(const std::string& name);
uint16_t DeleteFile(const std::string& name);
int64_t DiskFree(int driveNumber);  // -1 for a drive that does not exist
int64_t DiskSize(int driveNumber);

struct FileIdentity {
  bool Valid;
  uint64_t Device;
  uint64_t Inode;
};
FileIdentity IdentityOfFile(const std::string& path);
uint16_t ReadWholeFile(const std::string& path, std::string& contents);
// Writes contents to a temporary file created exclusively beside path, syncs
// it and renames it over path, keeping the mode of an existing file. A planted
// symbolic link is replaced, never followed. written gets the new file's id.
uint16_t WriteFileAtomically(const std::string& path, const std::string& contents, FileIdentity* written);
// Creates path as a new file holding contents; never replaces or follows
// anything already of that name (an existing name is ErrorAccessDenied). A
// file left incomplete by a failure is removed. written gets its id.
uint16_t CreateNewFile(const std::string& path, const std::string& contents, FileIdentity* written);
// Makes a new directory that only the user can enter, with a name of its
// own under $TMPDIR (or /tmp when unset or empty); path gets its path, or
// the directory that refused it when it fails.
uint16_t MakePrivateDirectory(std::string& path);
uint16_t RemoveDirectory(const std::string& path);  // an empty directory
// True when someone else may remove or rename files in directory, so a file
// put there may be swapped before it is read: the directory has no sticky
// bit and is writable by others, or by a group that is not its owner's
// alone; or it belongs to another user than this one and root; also when it
// cannot be examined.
bool OthersMayReplaceFilesIn(const std::string& directory);
