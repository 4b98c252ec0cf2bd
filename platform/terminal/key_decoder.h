// The key decoder: turns the bytes a terminal sends into keystrokes for the
// emulated BIOS type-ahead buffer (character code, scan code), mouse
// presses and cursor position reports. Fed bytes, it answers what it
// decoded, or that an unfinished sequence waits; the caller owns the timing
// and finishes the sequence after a short quiet time (a lone ESC is Esc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_capabilities.h"

enum class MouseAction : uint8_t { LeftPress, RightPress, WheelUp, WheelDown };

// One decoded piece of terminal input.
struct TerminalInput {
  enum class Kind : uint8_t { Key, Mouse, CursorReport };
  Kind What = Kind::Key;
  uint8_t Character = 0;                       // Key: character code
  uint8_t ScanCode = 0;                        // Key: PC scan code
  MouseAction Mouse = MouseAction::LeftPress;  // Mouse: what happened
  int Col = 0;                                 // Mouse, CursorReport: column, 1-based
  int Row = 0;                                 // Mouse, CursorReport: row, 1-based
};

// Protocol bytes that are dropped rather than read as keys: a Zmodem header
// (ZPAD ZPAD ZDLE, up to its line end and the XON after it) and a run of
// CAN bytes (Zmodem's cancel, with the backspaces that follow it), sent by a
// transfer program that started too early or ended late.
enum class ProtocolSkip : uint8_t {
  None,
  Header,   // inside a header: up to its line end
  LineEnd,  // after a header's line end: its XON
  Cancel,   // inside a run of CAN bytes and the backspaces after it
};

// The decoder's state: one per terminal.
struct KeyDecoder {
  std::vector<KeyString> ExtraKeys;  // the terminal's own key strings (its capability
                                     // record's KeyStrings), tried first
  std::string Pending;               // bytes of an unfinished sequence
  bool SkippingSequence = false;     // dropping the rest of an overlong sequence
  bool SkipInIntermediates = false;  // ... which is past its parameter bytes
  bool SkipDigitsOnly = false;       // ... whose parameters are digits so far
  ProtocolSkip Protocol = ProtocolSkip::None;
  int HeaderBytes = 0;  // bytes of the current header dropped so far
};

enum class KeyDecodeAnswer : uint8_t {
  Nothing,   // nothing came out (ignored or swallowed bytes), nothing waits
  Decoded,   // input was appended to `decoded`, nothing waits
  NeedMore,  // an unfinished sequence waits (input may have been appended too):
             // call FinishKeyBytes when no byte follows within the
             // lone-Esc time (LoneEscapeDelayMs)
};

// Decodes bytes (after any pending ones), appending each complete piece of
// input to decoded in order. Unknown sequences, bytes outside ASCII (UTF-8
// characters whole), releases, pointer motion and protocol bytes give
// nothing. However the bytes are split into calls, the same input comes out.
KeyDecodeAnswer DecodeKeyBytes(KeyDecoder& decoder, std::string_view bytes,
                               std::vector<TerminalInput>& decoded);

// After a quiet time: decodes the pending bytes as they stand. A lone ESC
// becomes Esc (27, scan 1), ESC O becomes Alt-O; any other unfinished
// sequence is dropped. Nothing is pending afterwards.
void FinishKeyBytes(KeyDecoder& decoder, std::vector<TerminalInput>& decoded);

// Forgets the pending bytes (the extra key strings stay).
void ResetKeyDecoder(KeyDecoder& decoder);

// The quiet time after which a lone ESC is Esc: the milliseconds of the
// ESCDELAY variable, as ncurses reads it (escdelay: its value, or null when
// unset), when that is a whole number; 40 otherwise. At most 10 seconds.
int LoneEscapeDelayMs(const char* escdelay);

// Ctrl-L, the key that asks for the whole screen to be drawn again.
bool IsRepaintKey(const TerminalInput& input);
