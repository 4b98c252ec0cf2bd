// The Information window: clock, date and the current drive's figures.
#include "menu/information.h"

#include <string>

#include "look/colours.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr char MiddleDot = static_cast<char>(250);
constexpr char BoxJoint = static_cast<char>(203);

struct DriveFigures {
  std::string Drive;  // "C:"
  int64_t Size;
  int64_t Used;
  int64_t Free;
};

DriveFigures ReadDriveFigures() {
  DriveFigures figures;
  int drive = CurrentDriveNumber();
  figures.Drive = std::string(1, static_cast<char>('@' + drive)) + ":";
  figures.Free = DiskFree(drive);
  figures.Size = DiskSize(drive);
  figures.Used = DiskSize(drive) - DiskFree(drive);
  return figures;
}

// A label at column 42 and its value ending on column 58.
void WriteLine(uint8_t row, const char* label, const std::string& value, int valueColour) {
  WriteAt(42, row, ColourTable[ColourText], ColourTable[ColourPanel], label);
  WriteAt(static_cast<uint8_t>(59 - value.size()), row, ColourTable[valueColour], ColourTable[ColourPanel],
          value);
}

void DrawWindow(const DriveFigures& figures) {
  OpenWindow(40, 3, 60, 10, ColourTable[ColourFrame], ColourTable[ColourPanel]);
  WriteAt(40, 3, ColourTable[ColourFrame], ColourTable[ColourPanel], std::string(1, BoxJoint));
  WriteAt(60, 3, ColourTable[ColourFrame], ColourTable[ColourPanel], std::string(1, BoxJoint));
  for (uint8_t row = 4; row <= 9; ++row)
    WriteAt(46, row, ColourTable[ColourText], ColourTable[ColourPanel], RepeatChar(12, MiddleDot));
  WriteAt(42, 4, ColourTable[ColourText], ColourTable[ColourPanel], "Time");
  WriteAt(42, 5, ColourTable[ColourText], ColourTable[ColourPanel], "Date");
  WriteLine(6, "Drive", figures.Drive, 3);
  WriteLine(7, "Size", DiskFigureText(figures.Size), 7);
  WriteLine(8, "Used", DiskFigureText(figures.Used), 7);
  WriteLine(9, "Free", DiskFigureText(figures.Free), 3);
}

// The clock shows minutes: the window sleeps until the next one begins
// (the seconds are whole, so the wake-up is within a second after it).
int MillisecondsToNextMinute() {
  int hour, minute, second;
  GetTime(hour, minute, second);
  return (60 - second) * 1000;
}

void WriteClock() {
  WriteAt(50, 4, ColourTable[ColourText], ColourTable[ColourPanel], PadLeft(TimeText(), 9, MiddleDot));
  WriteAt(50, 5, ColourTable[ColourText], ColourTable[ColourPanel], PadLeft(DateText(), 9, MiddleDot));
}

}  // namespace

std::string DiskFigureText(int64_t bytes) {
  return bytes < 0 ? IntText(bytes) : ByteCountText(static_cast<uint64_t>(bytes));
}

void ShowInformation() {
  DrawWindow(ReadDriveFigures());
  RetraceWait = 1;
  while (!KeyWaiting()) {
    WriteClock();
    WaitForKey(MillisecondsToNextMinute());  // sleeps; only a keystroke ends the wait
  }
  RetraceWait = 0;
}
