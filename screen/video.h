// Direct screen output: the drawing operations that write character and
// attribute cells of the 80 x 25 video memory. Nothing here moves the
// cursor, clips or checks its arguments; writes past the last cell of the
// screen are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video_memory.h"

// B000h monochrome, B800h colour; set once by DetectVideo.
extern uint16_t VideoSegment;
// The retrace-synchronised slow path flag; kept for its callers, no effect.
extern uint8_t RetraceWait;

constexpr uint16_t MonochromeSegment = 0xB000;
constexpr uint16_t ColourSegment = 0xB800;

// Line styles of HorizontalLine and VerticalLine.
enum : uint8_t { LineBlank = 0, LineDouble = 2, LineFullBlock = 10, LineLowerHalf = 11, LineUpperHalf = 12 };

void DetectVideo();
uint8_t AttributeOf(int fg, int bg);  // (fg OR bg * 16) AND 255

// Core writes: consecutive cells from (col, row) in reading order.
void PutText(uint8_t col, uint8_t row, uint8_t attr, std::string_view text);
void PutChars(uint8_t col, uint8_t row, std::string_view text);  // attributes kept
// Gives consecutive cells from (col, row) what they carry beyond code page
// 437 (a name in its own script); plain entries leave their cell as it is.
void PutCellTexts(uint8_t col, uint8_t row, const std::vector<CellText>& texts);

void WriteAt(uint8_t col, uint8_t row, int fg, int bg, std::string_view text);  // cut to 80
std::string RepeatChar(uint8_t count, char character);                          // count at most 80
void FillBlock(int left, int top, int right, int bottom, int fg, int bg);
void ClearLine(uint8_t row, int fg, int bg);
void DrawFrame(int left, int top, int right, int bottom, int fg, int bg);
// Pre: with shadow, left >= 2 and bottom <= 24.
void DrawPanel(int left, int top, int right, int bottom, int fg, int bg, bool shadow);
void HorizontalLine(uint8_t left, uint8_t right, uint8_t row, uint8_t fg, uint8_t bg, uint8_t style);
void VerticalLine(uint8_t col, uint8_t top, uint8_t bottom, uint8_t fg, uint8_t bg, uint8_t style);
// Text cut to 80, from column 40 - length div 2. Pre: at most 79 characters.
void WriteCentred(uint8_t row, int fg, int bg, std::string_view text);
