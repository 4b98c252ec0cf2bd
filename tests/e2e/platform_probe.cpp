// A probe of the real terminal platform for the end-to-end tests. It draws
// a fixed screen, shows on it what the platform hands over (keystrokes,
// mouse readings, child outcomes, drive figures) and carries out one
// platform step per command key:
//   r  run $PROBE_COMMAND through the interpreter on the console, then the
//      end line below its output and a key
//   s  the interactive interpreter on the console (the DOS shell)
//   e  the run-time error stop 101
//   f  wait a second, then flush the keyboard
//   b  ring the bell
//   i  show the drive, disk, display, tone, mouse and argument figures
//   w  wait up to 300 ms for input and show whether some came
//   p  a pause outside the platform until the terminal sends something:
//      signals that come meanwhile are noted by the platform's handlers and
//      acted on together when the platform looks again, as after a long
//      step of the program
//   q  the exit sequence: clear for exit, the keystroke 0 left, status 0
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/type_ahead.h"
#include "platform/video_memory.h"

namespace {

int KeysTaken = 0;

void Put(int col, int row, uint8_t attribute, const std::string& text) {
  int cell = (row - 1) * ScreenColumns + (col - 1);
  for (char c : text) {
    if (cell >= ScreenCells) break;
    VideoMemory[cell * 2] = static_cast<uint8_t>(c);
    VideoMemory[cell * 2 + 1] = attribute;
    ++cell;
  }
}

void ShowLine(int row, const std::string& text) {
  std::string line = text;
  line.resize(ScreenColumns, ' ');
  Put(1, row, 0x07, line);
}

void DrawDesk() {
  for (int row = 1; row <= ScreenRows; ++row) ShowLine(row, "");
  Put(1, 1, 0x1F, "PROBE READY");
  Put(1, 25, 0x4E, "GLYPHS \x01\xB0\xDB\xC9\xCD\xBB\x1B\x07 END");
  Put(80, 25, 0x70, "Z");
  HardwareCursor = {1, 1, 14, 0};  // hidden
}

void SetCursor(int col, int row) {
  HardwareCursor = {static_cast<uint8_t>(col), static_cast<uint8_t>(row), 6, 7};
}

std::string Number(long long value) { return std::to_string(value); }

void WaitForKeyAndReturn() {
  uint8_t character, scanCode;
  TakeKey(character, scanCode);
  FlushKeyboardBuffer();
  EnterFullScreen();
  DrawDesk();
  ShowLine(2, "BACK ON KEY " + Number(character) + " " + Number(scanCode));
}

void RunCommandOnConsole() {
  ClearScreen();
  Put(1, 1, 0x02, "Start");
  SetCursor(1, 2);
  ChildOutcome outcome =
      RunProgram(EnvironmentVariable("COMSPEC"), " /C " + EnvironmentVariable("PROBE_COMMAND"));
  ConsoleLineBreak();
  HardwareCursor.Start = 14;  // hidden
  HardwareCursor.End = 0;
  Put(1, HardwareCursor.Row, 0x82,
      "End: started " + Number(outcome.Started) + " status " + Number(outcome.ExitStatus) + " row " +
          Number(HardwareCursor.Row));
  WaitForKeyAndReturn();
}

void RunShellOnConsole() {
  ClearScreen();
  Put(1, 1, 0x02, "Probe shell");
  SetCursor(1, 2);
  RunProgram(EnvironmentVariable("COMSPEC"), "");
  EnterFullScreen();
  DrawDesk();
}

void ShowFigures() {
  int drive = CurrentDriveNumber();
  std::string root;
  DriveRoot(drive, root);
  ShowLine(5, "DRIVE " + Number(drive) + " ROOT " + root + " SIZE " + Number(DiskSize(drive) > 0) + " FREE " +
                  Number(DiskFree(drive) >= 0) + " A " + Number(DiskSize(1)));
  ShowLine(6, "MONO " + Number(DisplayIsMonochrome()) + " TONE " + Number(ToneDevicePresent()) + " MOUSE " +
                  Number(ResetMouseDriver()) + " ARGS " + Number(ArgumentCount()) + " " + Argument(1));
  ShowLine(7, "SELF " + OwnProgramPath());
}

void PauseOutsideThePlatform() {
  ShowLine(10, "PAUSED");
  Delay(0);  // shows it
  pollfd terminal = {STDIN_FILENO, POLLIN, 0};
  while (poll(&terminal, 1, -1) < 0 && errno == EINTR) {}
  ShowLine(10, "PAUSE OVER");
}

void Quit() {
  FlushKeyboardBuffer();
  ClearScreenForExit();
  TypeAheadPut(0, 1);
  EndProgram(0);
}

void Act(uint8_t character) {
  switch (character) {
    case 'r': RunCommandOnConsole(); break;
    case 's': RunShellOnConsole(); break;
    case 'e': RuntimeErrorStop(101);
    case 'f':
      Delay(1000);
      FlushKeyboardBuffer();
      ShowLine(8, "FLUSHED");
      break;
    case 'b': RingBell(); break;
    case 'i': ShowFigures(); break;
    case 'w': ShowLine(9, "WAITED " + Number(WaitForInput(300))); break;
    case 'p': PauseOutsideThePlatform(); break;
    case 'q': Quit();
    default: break;
  }
}

void ShowMouse() {
  uint8_t buttons;
  int x, y;
  ReadMouseDriver(buttons, x, y);
  ShowLine(4, "MOUSE " + Number(buttons) + " " + Number(x / 8) + " " + Number(y / 8));
}

}  // namespace

int main(int argumentCount, char** arguments) {
  StartConsoleRuntime(argumentCount, arguments);
  bool mouse = ResetMouseDriver();
  DrawDesk();
  for (;;) {
    if (mouse) SetMouseDriverPosition(40 * 8 - 1, 13 * 8 - 1);
    WaitForInput(-1);
    if (MouseReportPending()) {
      ShowMouse();
      continue;
    }
    uint8_t character, scanCode;
    TakeKey(character, scanCode);
    ++KeysTaken;
    ShowLine(3, "KEY " + Number(character) + " " + Number(scanCode) + " #" + Number(KeysTaken));
    Act(character);
  }
}
