// The start-up check: what the terminal shows, in one round trip, of the
// capabilities that terminfo promises and a terminal in the wild may lack
// (a multiplexer, a serial terminal program, an emulator that answers to
// another terminal's name). Pure: the bytes to send and what the answers
// prove; sending them and waiting belong to the terminal session.
//
// The bytes go to the cleared alternate screen, which the first frame
// clears again. Each part ends with a request for the cursor's position
// (ESC [ 6 n); the answers come in the order asked. A part that starts
// where the one before left the cursor is judged by the move between their
// answers, so one part's failure spoils no other's proof:
// - the repeat (rep, where terminfo has one): the desktop's glyph and nine
//   repeats from column 1 of row 2; the cursor must then stand after the
//   run, so a terminal that ignores the repeat or counts the glyph wider
//   uses none;
// - the widths (UTF-8 only): a double line and a full block written on,
//   one of each Unicode block that the line-drawing and block characters
//   come from, all of one width class; the cursor must move one column for
//   each, else a row that holds one of them is never followed by the
//   terminal's wrap or a line feed;
// - the moves right (cuf): by 3 from there;
// - the wrap: a blank written in the terminal's last column of row 2,
//   reached by a move to the column (hpa) where terminfo has one; the
//   cursor must stay on that row, on that column or the one past it (the
//   wrap waits for the next character, or there is none; tmux and GNU
//   screen answer a held wrap with the column past the last), else the
//   bottom-right cell is only ever written with auto margins switched off
//   around it, and the column moves are not used;
// - the wrap carried on: a letter after it must stand at column 1 of row 3
//   (auto-wrap on, the wrap held until then); only then does a row that
//   fills the last column go on to the next row without a move;
// - a scroll region (csr): setting one homes the cursor; else no block
//   move is scrolled. The region is reset at once;
// - left and right margins (smglr, where terminfo has it): after a line
//   feed away from home, setting them homes the cursor on a terminal that
//   has them, else a block move narrower than the terminal is written cell
//   by cell. The margins are reset at once.
// A part whose answer does not come in time proves nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/terminal_capabilities.h"

struct CursorPosition {
  int Col = 0;  // 1-based
  int Row = 0;
};

struct TerminalCheck {
  std::string Bytes;  // to send, with Expected.size() position requests among them
  enum class Part {
    Repeat,
    Widths,
    ColumnMovesAndWrap,
    Wrap,
    WrapCarriedOn,
    RightMoves,
    ScrollRegion,
    Margins
  };
  struct Expectation {
    Part What;
    CursorPosition Answer;  // the answer of a terminal that shows every part
    bool Relative = false;  // judged by the move from the answer before
  };
  std::vector<Expectation> Expected;  // one for each request, in order
};

// The check for the record caps on a terminal of columns x rows (caps.Utf8
// already set: the repeat is tried with the glyph as the refresher sends it).
TerminalCheck TerminalCheckOf(const TerminalCapabilities& caps, int columns, int rows);

// Takes what the answers (in order; fewer than asked when the rest did not
// come) prove into caps: a repeat, a scroll region and moves within a row
// not shown are cleared; the Proven flags and the glyphs of proven width
// are set as shown.
void TakeCheckAnswers(const TerminalCheck& check, const std::vector<CursorPosition>& answers,
                      TerminalCapabilities& caps);
