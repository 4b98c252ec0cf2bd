#include "dsz/tmux_passthrough.h"

#include <cstring>

namespace {

constexpr unsigned char ZPAD = '*';
constexpr unsigned char ZDLE = 0x18;
constexpr unsigned char ESC = 0x1b;
constexpr int HexHeaderDigits = 14;  // type, four data bytes and a 16-bit CRC
constexpr int HeaderBytes = 5;       // type and four data bytes

// The header types a sender follows with data subpackets.
bool CarriesData(int type) {
  constexpr int ZSINIT = 2, ZFILE = 4, ZDATA = 10, ZCOMMAND = 18;
  return type == ZSINIT || type == ZFILE || type == ZDATA || type == ZCOMMAND;
}

bool IsHexDigit(unsigned char byte) { return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f'); }

// The byte a ZDLE escape stands for.
int Unescaped(unsigned char byte) {
  if (byte == 'l') return 0x7f;  // ZRUB0
  if (byte == 'm') return 0xff;  // ZRUB1
  return byte ^ 0x40;
}

// ZDLE-escaped bytes: true when byte completes one (it is then in value).
bool TakeEscaped(ZmodemFrames& frames, unsigned char byte, int& value) {
  if (!frames.Escaped && byte == ZDLE) {
    frames.Escaped = true;
    return false;
  }
  value = frames.Escaped ? Unescaped(byte) : byte;
  frames.Escaped = false;
  return true;
}

void StartOfHeader(ZmodemFrames& frames, unsigned char byte) {
  frames.Place = ZmodemPlace::Between;
  frames.Escaped = false;
  if (byte == 'B') {
    frames.Place = ZmodemPlace::HexHeader;
    frames.Left = HexHeaderDigits;
  } else if (byte == 'A' || byte == 'C') {
    frames.Place = ZmodemPlace::BinHeader;
    frames.CrcBytes = byte == 'C' ? 4 : 2;
    frames.Left = HeaderBytes + frames.CrcBytes;
    frames.HeaderType = -1;
  }
}

void InBinaryHeader(ZmodemFrames& frames, unsigned char byte) {
  if (frames.Escaped && byte == ZDLE) {  // ZDLE ZDLE: the sender cancels
    frames = ZmodemFrames{};
    return;
  }
  int value = 0;
  if (!TakeEscaped(frames, byte, value)) return;
  if (frames.HeaderType < 0) frames.HeaderType = value;
  if (--frames.Left > 0) return;
  frames.Place = CarriesData(frames.HeaderType) ? ZmodemPlace::Data : ZmodemPlace::Between;
}

void InData(ZmodemFrames& frames, unsigned char byte) {
  if (!frames.Escaped) {
    frames.Escaped = byte == ZDLE;
    return;
  }
  frames.Escaped = false;
  if (byte >= 'h' && byte <= 'k') {  // ZCRCE, ZCRCG, ZCRCQ, ZCRCW
    frames.Place = ZmodemPlace::Crc;
    frames.Left = frames.CrcBytes;
    frames.FrameGoesOn = byte == 'i' || byte == 'j';
  } else if (byte == ZDLE) {
    frames = ZmodemFrames{};
  }
}

void InCrc(ZmodemFrames& frames, unsigned char byte) {
  int value = 0;
  if (!TakeEscaped(frames, byte, value) || --frames.Left > 0) return;
  frames.Place = frames.FrameGoesOn ? ZmodemPlace::Data : ZmodemPlace::Between;
}

// Follows one byte of the sender's output.
void Follow(ZmodemFrames& frames, unsigned char byte) {
  switch (frames.Place) {
    case ZmodemPlace::Between:
    case ZmodemPlace::Pad:
      if (byte == ZPAD) frames.Place = ZmodemPlace::Pad;
      else frames.Place = frames.Place == ZmodemPlace::Pad && byte == ZDLE ? ZmodemPlace::HeaderStart
                                                                         : ZmodemPlace::Between;
      return;
    case ZmodemPlace::HeaderStart: StartOfHeader(frames, byte); return;
    case ZmodemPlace::HexHeader:
      if (!IsHexDigit(byte) || --frames.Left == 0) frames.Place = ZmodemPlace::Between;
      return;
    case ZmodemPlace::BinHeader: InBinaryHeader(frames, byte); return;
    case ZmodemPlace::Data: InData(frames, byte); return;
    case ZmodemPlace::Crc: InCrc(frames, byte); return;
  }
}

}  // namespace

void WrapForTmux(TmuxWrapping& wrapping, const char* bytes, size_t count, std::string& out) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == ZPAD && wrapping.Frames.Place == ZmodemPlace::Between && wrapping.Held >= LongWrapping)
      EndWrapping(wrapping, out);
    if (!wrapping.Open) {
      out += "\x1bPtmux;";
      wrapping.Open = true;
    }
    if (byte == ESC) out += static_cast<char>(ESC);
    out += static_cast<char>(byte);
    ++wrapping.Held;
    Follow(wrapping.Frames, byte);
  }
  if (BetweenFrames(wrapping)) EndWrapping(wrapping, out);
}

void EndWrapping(TmuxWrapping& wrapping, std::string& out) {
  if (!wrapping.Open) return;
  out += "\x1b\\";
  wrapping.Open = false;
  wrapping.Held = 0;
}

bool BetweenFrames(const TmuxWrapping& wrapping) { return wrapping.Frames.Place == ZmodemPlace::Between; }

size_t WrapInPlace(TmuxWrapping& wrapping, char* bytes, size_t count, size_t capacity) {
  std::string out;
  WrapForTmux(wrapping, bytes, count, out);
  size_t length = out.size() < capacity ? out.size() : capacity;
  std::memcpy(bytes, out.data(), length);
  return length;
}
