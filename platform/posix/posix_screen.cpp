// The screen operations of platform.h on a real terminal, and the refresher.
#include "platform/posix/posix_screen.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posix_terminal.h"
#include "platform/terminal/size_advice.h"
#include "platform/video_memory.h"

namespace {

constexpr int RowBytes = ScreenColumns * 2;

uint8_t* ShownRow(TerminalSession& session, int row) { return session.Shown.Cells + (row - 1) * RowBytes; }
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

// The request for a larger window and how to get one, broken between words
// for the terminal's width.
std::string LargerWindowRequest(const TerminalSession& session) {
  std::string advice = SizeAdvice(session.Columns, session.Rows, std::getenv("TMUX") != nullptr);
  return BrokenAtWords("Please make the window at least 80 x 23 (" + advice + ").", session.Columns, "\r\n");
}

// Waits, showing the request, until the terminal is at least 80 x 23 again.
void WaitForLargerWindow(TerminalSession& session) {
  while (!TerminalLargeEnough(session)) {
    WriteTerminal(session.Caps.ResetAttributes + session.Caps.Clear + LargerWindowRequest(session));
    pollfd fds[2] = {{SignalPipe(), POLLIN, 0}, {STDIN_FILENO, 0, 0}};
    poll(fds, 2, -1);
    if (fds[1].revents & (POLLHUP | POLLERR)) EndWithTerminalRestored(session, 129);  // hung up
    HandlePendingSignals(session);
  }
  session.RepaintAll = true;
}

void RefreshFullScreen(TerminalSession& session) {
  if (!TerminalLargeEnough(session)) WaitForLargerWindow(session);
  PlaceImageCentred(session.Caps, session.Columns, session.Rows, session.Shown);
  WriteTerminal(FlushScreenChanges(session.Caps, VideoMemory, HardwareCursor, session.RepaintAll,
                                   session.Shown, VideoText, session.MovedBlocks));
  session.RepaintAll = false;
}

// The cursor's look (shown, hidden, shape) where the line view draws.
std::string CursorLookBytes(TerminalSession& session) {
  const TerminalCapabilities& caps = session.Caps;
  CursorLook look = LookOfCursor(HardwareCursor);
  TerminalShows& shown = session.Shown;
  if (shown.LookKnown && shown.Look == look) return "";
  std::string bytes = look == CursorLook::Hidden ? caps.HideCursor : caps.ShowCursor;
  if (look == CursorLook::Block) bytes += caps.BlockCursor;
  if (look == CursorLook::Underline) bytes += caps.UnderlineCursor;
  shown.LookKnown = true;
  shown.Look = look;
  return bytes;
}

void RefreshCurrentLine(TerminalSession& session) {
  int row = HardwareCursor.Row;
  int col = HardwareCursor.Col;
  std::string bytes;
  if (std::memcmp(VideoRow(row), ShownRow(session, row), RowBytes) != 0 || session.LineCursorCol != col)
    bytes = FlushRowAtCurrentLine(session.Caps, VideoMemory, row, ShownRow(session, row), col);
  session.LineCursorCol = col;
  WriteTerminal(bytes + CursorLookBytes(session));
}

// Puts the terminal's cursor where the video cursor is, visible or not.
void PlaceTerminalCursor(TerminalSession& session) {
  int col = HardwareCursor.Col, row = HardwareCursor.Row;
  if (session.View == ScreenView::ConsoleLine) {
    WriteTerminal(FlushRowAtCurrentLine(session.Caps, VideoMemory, row, ShownRow(session, row), col));
    session.LineCursorCol = col;
  } else if (session.View != ScreenView::Closed &&
             (session.Shown.CursorCol != col || session.Shown.CursorRow != row)) {
    WriteTerminal(MoveToImageCell(session.Caps, session.Shown.Place, col, row));
    session.Shown.CursorCol = col;
    session.Shown.CursorRow = row;
  }
}

// The next row in the console-rows view: a plain move while rows match;
// on the last row a new line scrolls the terminal, and from then on the
// view follows the current line.
void BreakConsoleRow(TerminalSession& session) {
  int row = HardwareCursor.Row;
  if (row < std::min(ScreenRows, session.Rows)) {
    WriteTerminal(session.Caps.MoveTo[row][0]);
    session.Shown.CursorCol = 1;
    session.Shown.CursorRow = row + 1;
    return;
  }
  WriteTerminal(session.Caps.MoveTo[row - 1][0] + "\r\n");
  session.View = ScreenView::ConsoleLine;
  session.LineCursorCol = 1;
  if (row == ScreenRows) {
    ScrollUp(session.Shown.Cells);
  } else {
    BlankRow(ShownRow(session,
                      row + 1));  // the bottom line of a terminal of 23 or 24 rows: the fresh line is blank
  }
}

void BreakConsoleLine(TerminalSession& session) {
  WriteTerminal(session.Caps.ResetAttributes + "\r\n" + session.Caps.ClearToEndOfLine);
  session.LineCursorCol = 1;
  int next = HardwareCursor.Row < ScreenRows ? HardwareCursor.Row + 1 : ScreenRows;
  if (HardwareCursor.Row == ScreenRows) ScrollUp(session.Shown.Cells);
  BlankRow(ShownRow(session, next));  // the fresh line shows nothing yet
}

}  // namespace

// Block moves beyond this many before a refresh are forgotten (the cells
// are then redrawn, as for a terminal that cannot scroll).
constexpr size_t MostMovedBlocks = 16;

void VideoBlockMoved(TerminalSession& session, int left, int top, int right, int bottom, int toLeft,
                     int toTop) {
  if (toLeft != left || session.MovedBlocks.size() >= MostMovedBlocks) return;
  session.MovedBlocks.push_back(BlockMove{left, top, right, bottom, toTop});
}

void RefreshTerminal(TerminalSession& session) {
  switch (session.View) {
    case ScreenView::FullScreen: RefreshFullScreen(session); break;
    case ScreenView::ConsoleRows:
      WriteTerminal(
          FlushScreenChanges(session.Caps, VideoMemory, HardwareCursor, false, session.Shown, VideoText));
      break;
    case ScreenView::ConsoleLine: RefreshCurrentLine(session); break;
    case ScreenView::Closed: break;
  }
  session.MovedBlocks.clear();
}

void RefreshTerminalWithoutWaiting(TerminalSession& session) {
  if (session.View == ScreenView::FullScreen && !TerminalLargeEnough(session)) return;
  RefreshTerminal(session);
}

void HandTerminalToChild(TerminalSession& session) {
  RefreshTerminal(session);
  PlaceTerminalCursor(session);
  LeaveProgramModes(session);
}

void TakeTerminalBack(TerminalSession& session) {
  if (session.View == ScreenView::ConsoleRows) session.View = ScreenView::ConsoleLine;
  session.LineCursorCol = 0;
  EnterProgramModes(session);
}

void ClearScreen(TerminalSession& session) {
  const TerminalCapabilities& caps = session.Caps;
  UseAlternateScreen(session, false);
  WriteTerminal(caps.ResetAttributes + caps.Clear);
  session.View = ScreenView::ConsoleRows;
  PlaceImageTopLeft(caps, session.Columns, session.Rows, session.Shown);
  BlankVideoMemory();
  std::memcpy(session.Shown.Cells, VideoMemory, sizeof VideoMemory);
  session.Shown.Valid = true;
  session.Shown.CursorCol = 1;
  session.Shown.CursorRow = 1;
  session.Shown.Attribute = -1;
  HardwareCursor.Col = 1;
  HardwareCursor.Row = 1;
}

void ClearScreenForExit(TerminalSession& session) {
  if (session.View == ScreenView::FullScreen) {
    UseAlternateScreen(session, false);
  } else if (session.View != ScreenView::Closed) {
    RefreshTerminal(session);
    PlaceTerminalCursor(session);
    WriteTerminal(session.Caps.ResetAttributes + "\r\n");
  }
  session.View = ScreenView::Closed;
  BlankVideoMemory();
  HardwareCursor.Col = 1;
  HardwareCursor.Row = 1;
}

void EnterFullScreen(TerminalSession& session) {
  if (session.View == ScreenView::FullScreen) return;
  session.View = ScreenView::FullScreen;
  UseAlternateScreen(session, true);
  session.RepaintAll = true;
}

uint16_t ConsoleLineBreak(TerminalSession& session) {
  RefreshTerminal(session);
  if (session.View == ScreenView::ConsoleRows) {
    BreakConsoleRow(session);
  } else if (session.View == ScreenView::ConsoleLine) {
    BreakConsoleLine(session);
  }
  HardwareCursor.Col = 1;
  if (HardwareCursor.Row < ScreenRows) {
    ++HardwareCursor.Row;
  } else {
    ScrollUp(VideoMemory);
  }
  return ErrorNone;
}
