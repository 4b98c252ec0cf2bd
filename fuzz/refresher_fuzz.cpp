// The refresher against a real terminal emulator (libvterm): any series of
// changes to the video memory and the cursor, flushed at any points, must
// leave the emulator showing exactly the video memory.
#include <stdlib.h>
#include <vterm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal/code_page_437.h"
#include "platform/terminal/terminal_output.h"

namespace {

constexpr int AnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint32_t CodePointOfGlyph(uint8_t code) {
  const auto* text = reinterpret_cast<const unsigned char*>(Cp437Glyph(code));
  if (text[0] < 0x80) return text[0];
  if (text[0] < 0xE0) return ((text[0] & 0x1F) << 6) | (text[1] & 0x3F);
  return ((text[0] & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F);
}

int ColourIndex(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

// The terminals tried: one with 16 colours and more, one with 8.
constexpr const char* TerminalNames[2] = {"xterm-256color", "xterm"};

const TerminalCapabilities& CapabilitiesOf(int which) {
  static TerminalCapabilities capabilities[2];
  static bool loaded = false;
  if (!loaded) {
    unsetenv("NO_COLOR");
    for (int i = 0; i < 2; ++i) {
      std::string error;
      if (!LoadTerminalCapabilities(TerminalNames[i], capabilities[i], error)) std::abort();
    }
    loaded = true;
  }
  return capabilities[which];
}

// The emulator shows the video memory: characters, colours, bold and blink,
// and the cursor where it is when it is visible.
void CheckShows(VTerm* term, const TerminalCapabilities& caps, const uint8_t* video,
                const CursorRecord& cursor) {
  VTermScreen* screen = vterm_obtain_screen(term);
  bool sixteen = caps.Colours >= 16;
  for (int row = 0; row < ScreenRows; ++row) {
    for (int col = 0; col < ScreenColumns; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      int at = (row * ScreenColumns + col) * 2;
      uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      if (shown != CodePointOfGlyph(video[at])) std::abort();
      int attribute = video[at + 1];
      int fore = attribute & 0x0F, back = (attribute >> 4) & 7;
      if (ColourIndex(cell.fg) != AnsiOf[fore & 7] + (fore >= 8 && sixteen ? 8 : 0)) std::abort();
      if (ColourIndex(cell.bg) != AnsiOf[back]) std::abort();
      if (bool(cell.attrs.bold) != (fore >= 8 && !sixteen)) std::abort();
      if (bool(cell.attrs.blink) != ((attribute & 0x80) != 0)) std::abort();
    }
  }
  if (LookOfCursor(cursor) == CursorLook::Hidden) return;
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(term), &position);
  if (position.col != cursor.Col - 1 || position.row != cursor.Row - 1) std::abort();
}

}  // namespace

// Input: one byte picks the terminal, then steps of four bytes: a cell
// number (two bytes), its character and its attribute. A cell number past
// the screen instead moves the cursor (its low byte picks the row, the
// third byte the column, the fourth the shape) and flushes, some of those
// with a full repaint; every eighth step flushes too. Steps after the
// 256th are not taken.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TerminalCapabilities& caps = CapabilitiesOf(data[0] % 2);
  uint8_t video[ScreenCells * 2];
  for (int i = 0; i < ScreenCells; ++i) {
    video[i * 2] = ' ';
    video[i * 2 + 1] = 0x07;
  }
  CursorRecord cursor{1, 1, 6, 7};
  TerminalShows shown;
  VTerm* term = vterm_new(ScreenRows, ScreenColumns);
  vterm_set_utf8(term, 1);
  vterm_screen_reset(vterm_obtain_screen(term), 1);

  auto flush = [&](bool full) {
    std::string bytes = FlushScreenChanges(caps, video, cursor, full, shown);
    vterm_input_write(term, bytes.data(), bytes.size());
    CheckShows(term, caps, video, cursor);
  };
  flush(false);
  size_t steps = 0;
  constexpr size_t MostSteps = 256;  // longer inputs add time, not cases
  for (size_t at = 1; at + 4 <= size && steps < MostSteps; at += 4, ++steps) {
    int cell = data[at] << 8 | data[at + 1];
    if (cell < ScreenCells) {
      video[cell * 2] = data[at + 2];
      video[cell * 2 + 1] = data[at + 3];
    } else {
      cursor.Col = static_cast<uint8_t>(data[at + 2] % ScreenColumns + 1);
      cursor.Row = static_cast<uint8_t>((cell & 0xFF) % ScreenRows + 1);
      cursor.Start = data[at + 3] & 0x0F;
      cursor.End = data[at + 3] >> 4;
      flush((cell & 0x0100) != 0 && (cell & 0x0F) == 0);
    }
    if (steps % 8 == 7) flush(false);
  }
  flush(false);
  vterm_free(term);
  return 0;
}
