// The screen operations of platform.h on a real terminal, and the refresher.
#include "platform/posix/posix_screen.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posix_terminal.h"
#include "platform/video_memory.h"

namespace {

constexpr int RowBytes = ScreenColumns * 2;
constexpr const char* LargerWindowRequest = "Please make the window at least 80 x 24.";

int LineCursorCol = 0;  // console line view: the terminal cursor's column, 0 unknown

uint8_t* ShownRow(int row) { return Session.Shown.Cells + (row - 1) * RowBytes; }
const uint8_t* VideoRow(int row) { return VideoMemory + (row - 1) * RowBytes; }

void BlankRow(uint8_t* row) {
  for (int col = 0; col < ScreenColumns; ++col) {
    row[col * 2] = ' ';
    row[col * 2 + 1] = 0x07;
  }
}

// Row 25 moves up into row 24, ..., row 1 is lost, row 25 becomes blank.
void ScrollUp(uint8_t* cells) {
  std::memmove(cells, cells + RowBytes, (ScreenRows - 1) * RowBytes);
  BlankRow(cells + (ScreenRows - 1) * RowBytes);
}

// Waits, showing one line, until the terminal is at least 80 x 24 again.
void WaitForLargerWindow() {
  while (!TerminalLargeEnough()) {
    WriteTerminal(Session.Caps.ResetAttributes + Session.Caps.Clear + LargerWindowRequest);
    pollfd fds[2] = {{SignalPipe(), POLLIN, 0}, {STDIN_FILENO, 0, 0}};
    poll(fds, 2, -1);
    if (fds[1].revents & (POLLHUP | POLLERR)) EndWithTerminalRestored(129);  // hung up
    HandlePendingSignals();
  }
  Session.RepaintAll = true;
}

void RefreshFullScreen() {
  if (!TerminalLargeEnough()) WaitForLargerWindow();
  PlaceImageCentred(Session.Caps, Session.Columns, Session.Rows, Session.Shown);
  WriteTerminal(FlushScreenChanges(Session.Caps, VideoMemory, HardwareCursor, Session.RepaintAll,
                                   Session.Shown, VideoText, Session.MovedBlocks));
  Session.RepaintAll = false;
}

// The cursor's look (shown, hidden, shape) where the line view draws.
std::string CursorLookBytes() {
  const TerminalCapabilities& caps = Session.Caps;
  CursorLook look = LookOfCursor(HardwareCursor);
  TerminalShows& shown = Session.Shown;
  if (shown.LookKnown && shown.Look == look) return "";
  std::string bytes = look == CursorLook::Hidden ? caps.HideCursor : caps.ShowCursor;
  if (look == CursorLook::Block) bytes += caps.BlockCursor;
  if (look == CursorLook::Underline) bytes += caps.UnderlineCursor;
  shown.LookKnown = true;
  shown.Look = look;
  return bytes;
}

void RefreshCurrentLine() {
  int row = HardwareCursor.Row;
  int col = HardwareCursor.Col;
  std::string bytes;
  if (std::memcmp(VideoRow(row), ShownRow(row), RowBytes) != 0 || LineCursorCol != col)
    bytes = FlushRowAtCurrentLine(Session.Caps, VideoMemory, row, ShownRow(row), col);
  LineCursorCol = col;
  WriteTerminal(bytes + CursorLookBytes());
}

// Puts the terminal's cursor where the video cursor is, visible or not.
void PlaceTerminalCursor() {
  int col = HardwareCursor.Col, row = HardwareCursor.Row;
  if (Session.View == ScreenView::ConsoleLine) {
    WriteTerminal(FlushRowAtCurrentLine(Session.Caps, VideoMemory, row, ShownRow(row), col));
    LineCursorCol = col;
  } else if (Session.View != ScreenView::Closed &&
             (Session.Shown.CursorCol != col || Session.Shown.CursorRow != row)) {
    WriteTerminal(MoveToImageCell(Session.Caps, Session.Shown.Place, col, row));
    Session.Shown.CursorCol = col;
    Session.Shown.CursorRow = row;
  }
}

// The next row in the console-rows view: a plain move while rows match;
// on the last row a new line scrolls the terminal, and from then on the
// view follows the current line.
void BreakConsoleRow() {
  int row = HardwareCursor.Row;
  if (row < std::min(ScreenRows, Session.Rows)) {
    WriteTerminal(Session.Caps.MoveTo[row][0]);
    Session.Shown.CursorCol = 1;
    Session.Shown.CursorRow = row + 1;
    return;
  }
  WriteTerminal(Session.Caps.MoveTo[row - 1][0] + "\r\n");
  Session.View = ScreenView::ConsoleLine;
  LineCursorCol = 1;
  if (row == ScreenRows) {
    ScrollUp(Session.Shown.Cells);
  } else {
    BlankRow(ShownRow(row + 1));  // the bottom line of a 24-row terminal: the fresh line is blank
  }
}

void BreakConsoleLine() {
  WriteTerminal(Session.Caps.ResetAttributes + "\r\n" + Session.Caps.ClearToEndOfLine);
  LineCursorCol = 1;
  int next = HardwareCursor.Row < ScreenRows ? HardwareCursor.Row + 1 : ScreenRows;
  if (HardwareCursor.Row == ScreenRows) ScrollUp(Session.Shown.Cells);
  BlankRow(ShownRow(next));  // the fresh line shows nothing yet
}

}  // namespace

// Block moves beyond this many before a refresh are forgotten (the cells
// are then redrawn, as for a terminal that cannot scroll).
constexpr size_t MostMovedBlocks = 16;

void VideoBlockMoved(int left, int top, int right, int bottom, int toLeft, int toTop) {
  if (toLeft != left || Session.MovedBlocks.size() >= MostMovedBlocks) return;
  Session.MovedBlocks.push_back(BlockMove{left, top, right, bottom, toTop});
}

void RefreshTerminal() {
  switch (Session.View) {
    case ScreenView::FullScreen: RefreshFullScreen(); break;
    case ScreenView::ConsoleRows:
      WriteTerminal(FlushScreenChanges(Session.Caps, VideoMemory, HardwareCursor, false, Session.Shown, VideoText));
      break;
    case ScreenView::ConsoleLine: RefreshCurrentLine(); break;
    case ScreenView::Closed: break;
  }
  Session.MovedBlocks.clear();
}

void RefreshTerminalWithoutWaiting() {
  if (Session.View == ScreenView::FullScreen && !TerminalLargeEnough()) return;
  RefreshTerminal();
}

void HandTerminalToChild() {
  RefreshTerminal();
  PlaceTerminalCursor();
  LeaveProgramModes();
}

void TakeTerminalBack() {
  if (Session.View == ScreenView::ConsoleRows) Session.View = ScreenView::ConsoleLine;
  LineCursorCol = 0;
  EnterProgramModes();
}

void ClearScreen() {
  const TerminalCapabilities& caps = Session.Caps;
  UseAlternateScreen(false);
  WriteTerminal(caps.ResetAttributes + caps.Clear);
  Session.View = ScreenView::ConsoleRows;
  PlaceImageTopLeft(caps, Session.Columns, Session.Rows, Session.Shown);
  BlankVideoMemory();
  std::memcpy(Session.Shown.Cells, VideoMemory, sizeof VideoMemory);
  Session.Shown.Valid = true;
  Session.Shown.CursorCol = 1;
  Session.Shown.CursorRow = 1;
  Session.Shown.Attribute = -1;
  HardwareCursor.Col = 1;
  HardwareCursor.Row = 1;
}

void ClearScreenForExit() {
  if (Session.View == ScreenView::FullScreen) {
    UseAlternateScreen(false);
  } else if (Session.View != ScreenView::Closed) {
    RefreshTerminal();
    PlaceTerminalCursor();
    WriteTerminal(Session.Caps.ResetAttributes + "\r\n");
  }
  Session.View = ScreenView::Closed;
  BlankVideoMemory();
  HardwareCursor.Col = 1;
  HardwareCursor.Row = 1;
}

void EnterFullScreen() {
  if (Session.View == ScreenView::FullScreen) return;
  Session.View = ScreenView::FullScreen;
  UseAlternateScreen(true);
  Session.RepaintAll = true;
}

uint16_t ConsoleLineBreak() {
  RefreshTerminal();
  if (Session.View == ScreenView::ConsoleRows) {
    BreakConsoleRow();
  } else if (Session.View == ScreenView::ConsoleLine) {
    BreakConsoleLine();
  }
  HardwareCursor.Col = 1;
  if (HardwareCursor.Row < ScreenRows) {
    ++HardwareCursor.Row;
  } else {
    ScrollUp(VideoMemory);
  }
  return ErrorNone;
}
