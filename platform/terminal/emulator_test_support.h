// A libvterm terminal for the refresher's and the start-up check's tests:
// any size, the lines it scrolls off counted, the cursor's look recorded,
// margins or auto-wrap it may lack, and the answers to position requests.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/terminal_check.h"

// A libvterm screen of any size that records scrolling and the cursor.
struct Emulator {
  VTerm* Term;
  VTermScreen* Screen;
  int Rows;
  int Columns;
  int LinesScrolledOff = 0;
  bool CursorVisible = true;
  bool CursorBlinks = true;
  int CursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;

  // utf8 false: an 8-bit terminal (a VT220), where 80h-9Fh are controls.
  Emulator(int rows, int columns, bool utf8 = true) : Rows(rows), Columns(columns) {
    Term = vterm_new(rows, columns);
    vterm_set_utf8(Term, utf8 ? 1 : 0);
    Screen = vterm_obtain_screen(Term);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks all{};
      all.settermprop = &Emulator::SetProperty;
      all.sb_pushline = &Emulator::PushLine;
      return all;
    }();
    vterm_screen_set_callbacks(Screen, &callbacks, this);
    vterm_screen_reset(Screen, 1);
  }
  ~Emulator() { vterm_free(Term); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  static int SetProperty(VTermProp property, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) self->CursorVisible = value->boolean;
    if (property == VTERM_PROP_CURSORBLINK) self->CursorBlinks = value->boolean;
    if (property == VTERM_PROP_CURSORSHAPE) self->CursorShape = value->number;
    return 1;
  }
  static int PushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->LinesScrolledOff;
    return 1;
  }

  // A terminal without left and right margins (tmux, GNU screen): it
  // ignores DECLRMM and DECSLRM.
  bool MarginsOff = false;
  // A terminal whose auto-wrap is off and stays off (DECAWM reset, a set
  // ignored), as a serial terminal program's may be.
  bool WrapOff = false;
  void SwitchWrapOff() {
    WrapOff = true;
    vterm_input_write(Term, "\x1b[?7l", 5);
  }

  // A terminal without moves to a column of the line (hpa): it ignores
  // ESC [ n G.
  bool ColumnMovesOff = false;

  void Feed(const std::string& bytes) {
    std::string shown = MarginsOff || WrapOff || ColumnMovesOff ? WithoutIgnoredSequences(bytes) : bytes;
    vterm_input_write(Term, shown.data(), shown.size());
  }
  // The control sequences (ESC [ parameters final) this terminal ignores.
  std::string WithoutIgnoredSequences(const std::string& bytes) const {
    std::string kept;
    for (size_t at = 0; at < bytes.size();) {
      size_t end = at;
      if (bytes.compare(at, 2, "\x1b[") == 0) {
        end = bytes.find_first_not_of("0123456789;?", at + 2);
        if (end == std::string::npos) end = bytes.size() - 1;
        std::string sequence = bytes.substr(at, end + 1 - at);
        bool margins = sequence == "\x1b[?69h" || sequence == "\x1b[?69l" ||
                       (sequence.back() == 's' && sequence.find(';') != std::string::npos);
        bool columnMove = sequence.back() == 'G';
        if ((MarginsOff && margins) || (WrapOff && sequence == "\x1b[?7h") ||
            (ColumnMovesOff && columnMove)) {
          at = end + 1;
          continue;
        }
      }
      kept += bytes.substr(at, end + 1 - at);
      at = end + 1;
    }
    return kept;
  }
  // The answers to position requests (ESC [ row ; col R) sent so far.
  std::vector<CursorPosition> PositionAnswers() {
    char buffer[4096];
    size_t length = vterm_output_read(Term, buffer, sizeof buffer);
    std::vector<CursorPosition> answers;
    std::string replies(buffer, length);
    for (size_t at = replies.find("\x1b["); at != std::string::npos; at = replies.find("\x1b[", at + 1)) {
      CursorPosition answer;
      char final = 0;
      if (std::sscanf(replies.c_str() + at, "\x1b[%d;%d%c", &answer.Row, &answer.Col, &final) == 3 &&
          final == 'R')
        answers.push_back(answer);
    }
    return answers;
  }
  void Resize(int rows, int columns) {
    Rows = rows;
    Columns = columns;
    vterm_set_size(Term, rows, columns);
  }

  VTermScreenCell Cell(int col, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(Screen, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  uint32_t CharAt(int col, int row) const {
    uint32_t character = Cell(col, row).chars[0];
    return character == 0 ? ' ' : character;
  }
  VTermPos Cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(Term), &position);
    return position;
  }
};

// Sends the start-up check to the emulator and takes in what its answers
// prove.
inline void CheckOn(Emulator& emulator, TerminalCapabilities& caps) {
  TerminalCheck check = TerminalCheckOf(caps, emulator.Columns, emulator.Rows);
  emulator.Feed(check.Bytes);
  TakeCheckAnswers(check, emulator.PositionAnswers(), caps);
  emulator.Feed("\x1b[H\x1b[2J");
}
