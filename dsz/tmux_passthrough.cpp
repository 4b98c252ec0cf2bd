/*
 * Follows the sender's Zmodem output byte by byte and hands it to tmux inside passthrough
 * wrappings, keeping the terminal's unread bytes within a window. Step dispatches on Frames.Place,
 * moving through pads, header starts, hex or binary headers, data subpackets and their CRCs. Every
 * byte goes out through Put, which opens a wrapping, doubles ESC and counts Held and Carried. When
 * a ZDATA subpacket that would go on ends after PlaceBytes, InData and InCrc turn its end into
 * ZCRCW with a fresh CRC, record a place, end the wrapping and set HeaderDue, so Step puts a new
 * ZDATA header first. On the way back, MendKeysInPlace spots the receiver's hex headers and feeds
 * them through TakeHexHeader to TakeAnswer, which advances Acknowledged for TmuxRoom.
 */
#include "dsz/tmux_passthrough.h"

#include <cstring>

namespace {

constexpr unsigned char ZPAD = '*';
constexpr unsigned char ZDLE = 0x18;
constexpr unsigned char ESC = 0x1b;
constexpr unsigned char ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k';
constexpr int HexHeaderDigits = 14;  // type, four data bytes and a 16-bit CRC
constexpr int HeaderBytes = 5;       // type and four data bytes
constexpr int ZACK = 3, ZDATA = 10;

// The header types a sender follows with data subpackets.
bool CarriesData(int type) {
  constexpr int ZSINIT = 2, ZFILE = 4, ZCOMMAND = 18;
  return type == ZSINIT || type == ZFILE || type == ZDATA || type == ZCOMMAND;
}

bool IsHexDigit(unsigned char byte) { return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f'); }

// The byte a ZDLE escape stands for.
unsigned char Unescaped(unsigned char byte) {
  if (byte == 'l') return 0x7f;  // ZRUB0
  if (byte == 'm') return 0xff;  // ZRUB1
  // ZDLE followed by 'X' (0x58) stands for 0x18, that is ZDLE itself.
  return byte ^ 0x40;
}

// The CRCs' tables: 32-bit (reflected, as in ZBIN32 frames) and 16-bit
// (XMODEM's).
struct CrcTables {
  unsigned long Crc32[256] = {};
  unsigned long Crc16[256] = {};
  // Tables is a constexpr object, so both tables are filled at compile time: the reflected CRC-32
  // polynomial 0xEDB88320 and the CCITT polynomial 0x1021.
  constexpr CrcTables() {
    for (unsigned long byte = 0; byte < 256; ++byte) {
      unsigned long crc32 = byte, crc16 = byte << 8;
      for (int bit = 0; bit < 8; ++bit) {
        crc32 = (crc32 >> 1) ^ (crc32 & 1 ? 0xEDB88320UL : 0);
        crc16 = ((crc16 << 1) ^ (crc16 & 0x8000 ? 0x1021 : 0)) & 0xFFFF;
      }
      Crc32[byte] = crc32;
      Crc16[byte] = crc16;
    }
  }
};
constexpr CrcTables Tables;

// The CRC of a frame of this format.
void AddToCrc(unsigned long& crc, bool crc32, unsigned char byte) {
  if (crc32) crc = (crc >> 8) ^ Tables.Crc32[(crc ^ byte) & 0xFF];
  else crc = ((crc << 8) ^ Tables.Crc16[((crc >> 8) ^ byte) & 0xFF]) & 0xFFFF;
}

// CRC-32 starts at all ones and is complemented when sent (see PutCrc); CRC-16 starts at zero.
unsigned long CrcStart(bool crc32) { return crc32 ? 0xFFFFFFFFUL : 0; }

// Appends a byte inside the wrapping: ESC doubled.
void Put(TmuxWrapping& wrapping, std::string& out, unsigned char byte) {
  // Held counts bytes as handed to tmux, so a doubled ESC counts twice. Carried counts bytes as
  // tmux writes them to the terminal, so each byte counts once. The opening prefix counts in
  // neither.
  if (!wrapping.Open) {
    out += "\x1bPtmux;";
    wrapping.Open = true;
  }
  if (byte == ESC) {
    out += static_cast<char>(ESC);
    ++wrapping.Held;
  }
  out += static_cast<char>(byte);
  ++wrapping.Held;
  ++wrapping.Carried;
}

// A byte of the wrapper's own, ZDLE-escaped where any receiver takes it.
void PutEscaped(TmuxWrapping& wrapping, std::string& out, unsigned char byte) {
  // Every byte in 0x00-0x1f or 0x80-0x9f (bits 0x60 clear), plus 0x7f and 0xff, is escaped. For
  // example, 0x11 goes out as ZDLE 0x51.
  if ((byte & 0x60) == 0 || byte == 0x7f || byte == 0xff) {
    Put(wrapping, out, ZDLE);
    byte = byte == 0x7f ? 'l' : byte == 0xff ? 'm' : byte ^ 0x40;
  }
  Put(wrapping, out, byte);
}

// The CRC's bytes as the frame's format sends them.
void PutCrc(TmuxWrapping& wrapping, std::string& out, unsigned long crc, bool crc32) {
  // CRC-16 goes high byte first. CRC-32 goes complemented, low byte first.
  if (!crc32) {
    PutEscaped(wrapping, out, static_cast<unsigned char>(crc >> 8));
    PutEscaped(wrapping, out, static_cast<unsigned char>(crc));
    return;
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i, crc >>= 8) PutEscaped(wrapping, out, static_cast<unsigned char>(crc));
}

// A ZDATA header at the position reached, in the frame's format.
void PutDataHeader(TmuxWrapping& wrapping, std::string& out) {
  ZmodemFrames& frames = wrapping.Frames;
  bool crc32 = frames.CrcBytes == 4;
  Put(wrapping, out, ZPAD);
  Put(wrapping, out, ZDLE);
  Put(wrapping, out, crc32 ? 'C' : 'A');
  // The position goes least significant byte first: 0x12345 becomes 0x45 0x23 0x01 0x00.
  unsigned char header[HeaderBytes] = {
      ZDATA, static_cast<unsigned char>(frames.Position), static_cast<unsigned char>(frames.Position >> 8),
      static_cast<unsigned char>(frames.Position >> 16), static_cast<unsigned char>(frames.Position >> 24)};
  unsigned long crc = CrcStart(crc32);
  for (unsigned char byte : header) {
    AddToCrc(crc, crc32, byte);
    PutEscaped(wrapping, out, byte);
  }
  PutCrc(wrapping, out, crc, crc32);
}

void StartOfHeader(ZmodemFrames& frames, unsigned char byte) {
  frames.Place = ZmodemPlace::Between;
  frames.Escaped = false;
  // Any format byte other than 'A', 'B' or 'C' leaves the place Between.
  if (byte == 'B') {
    frames.Place = ZmodemPlace::HexHeader;
    frames.Left = HexHeaderDigits;
  } else if (byte == 'A' || byte == 'C') {
    frames.Place = ZmodemPlace::BinHeader;
    frames.CrcBytes = byte == 'C' ? 4 : 2;
    frames.Left = HeaderBytes + frames.CrcBytes;
    frames.HeaderGot = 0;
  }
}

// ZDLE-escaped bytes: true when byte completes one (it is then in value).
bool TakeEscaped(ZmodemFrames& frames, unsigned char byte, unsigned char& value) {
  if (!frames.Escaped && byte == ZDLE) {
    frames.Escaped = true;
    return false;
  }
  value = frames.Escaped ? Unescaped(byte) : byte;
  frames.Escaped = false;
  return true;
}

void StartSubpacket(ZmodemFrames& frames) {
  frames.Place = ZmodemPlace::Data;
  frames.Crc = CrcStart(frames.CrcBytes == 4);
}

void InBinaryHeader(ZmodemFrames& frames, unsigned char byte) {
  // A second ZDLE after ZDLE cancels, so the follower starts afresh between frames.
  if (frames.Escaped && byte == ZDLE) {  // ZDLE ZDLE: the sender cancels
    frames = ZmodemFrames{};
    return;
  }
  unsigned char value = 0;
  if (!TakeEscaped(frames, byte, value)) return;
  // Bytes past the fifth are CRC bytes: they are counted in Left but neither stored nor checked.
  if (frames.HeaderGot < HeaderBytes) frames.Header[frames.HeaderGot++] = value;
  if (--frames.Left > 0) return;
  frames.Place = ZmodemPlace::Between;
  // Only headers that carry data lead into a subpacket. FileData marks ZDATA, the only frame in
  // which places are made.
  if (!CarriesData(frames.Header[0])) return;
  frames.FileData = frames.Header[0] == ZDATA;
  frames.Position = frames.Header[1] | static_cast<unsigned long>(frames.Header[2]) << 8 |
                    static_cast<unsigned long>(frames.Header[3]) << 16 |
                    static_cast<unsigned long>(frames.Header[4]) << 24;
  StartSubpacket(frames);
}

// A wrapping ends at most this many bytes into a file's data.
size_t PlaceBytes(const TmuxWrapping& wrapping) {
  // For 80 x 23 the window is 14720 - 1024 = 13696, and a quarter of it is 3424, which is below
  // PlaceEvery.
  return wrapping.Window / 4 < PlaceEvery ? wrapping.Window / 4 : PlaceEvery;
}

// A place of the wrapper's own: its answer is to come. With no room left
// for it the oldest is forgotten (a later answer acknowledges it too).
void AddPlace(TmuxWrapping& wrapping) {
  if (wrapping.PlacesOut == MostPlaces) {
    for (int i = 1; i < MostPlaces; ++i) wrapping.Places[i - 1] = wrapping.Places[i];
    --wrapping.PlacesOut;
  }
  // The place keeps the position after the subpacket and Carried before EndWrapping adds its
  // noise.
  wrapping.Places[wrapping.PlacesOut++] = {wrapping.Frames.Position, wrapping.Carried};
}

// A byte of a data subpacket; the end of one inside a file's data becomes a
// place to end the wrapping once it has grown to PlaceBytes.
void InData(TmuxWrapping& wrapping, unsigned char byte, std::string& out) {
  ZmodemFrames& frames = wrapping.Frames;
  bool crc32 = frames.CrcBytes == 4;
  if (!frames.Escaped && byte == ZDLE) {
    frames.Escaped = true;
    Put(wrapping, out, byte);
    return;
  }
  bool escaped = frames.Escaped;
  frames.Escaped = false;
  // ZDLE followed by 'h' to 'k' ends a subpacket. A place is made only when ZCRCG or ZCRCQ ends
  // ZDATA data after the wrapping has reached PlaceBytes. The ZDLE already went out, so ZCRCW
  // follows it, and the new CRC covers the data plus ZCRCW.
  if (escaped && byte >= 'h' && byte <= 'k') {  // ZCRCE, ZCRCG, ZCRCQ, ZCRCW
    frames.Place = ZmodemPlace::Crc;
    frames.Left = frames.CrcBytes;
    frames.FrameGoesOn = byte == ZCRCG || byte == ZCRCQ;
    frames.Replaced = frames.FrameGoesOn && frames.FileData && wrapping.Held >= PlaceBytes(wrapping);
    if (!frames.Replaced) {
      Put(wrapping, out, byte);
      return;
    }
    Put(wrapping, out, ZCRCW);
    AddToCrc(frames.Crc, crc32, ZCRCW);
    PutCrc(wrapping, out, frames.Crc, crc32);
    return;
  }
  if (escaped && byte == ZDLE) {
    frames = ZmodemFrames{};
    Put(wrapping, out, byte);
    return;
  }
  // The CRC covers the unescaped value; the escaped form goes out unchanged.
  AddToCrc(frames.Crc, crc32, escaped ? Unescaped(byte) : byte);
  ++frames.Position;
  Put(wrapping, out, byte);
}

void InCrc(TmuxWrapping& wrapping, unsigned char byte, std::string& out) {
  ZmodemFrames& frames = wrapping.Frames;
  // When the wrapper sent its own CRC, the sender's CRC bytes are dropped but still counted, so
  // the frame stays in step.
  if (!frames.Replaced) Put(wrapping, out, byte);
  unsigned char value = 0;
  if (!TakeEscaped(frames, byte, value) || --frames.Left > 0) return;
  // After a replaced end FrameGoesOn is true, so the follower stays in Data with a fresh CRC. The
  // ZDATA header due opens the next wrapping before the sender's following byte.
  frames.Place = frames.FrameGoesOn ? ZmodemPlace::Data : ZmodemPlace::Between;
  if (frames.FrameGoesOn) StartSubpacket(frames);
  if (!frames.Replaced) return;
  frames.Replaced = false;
  frames.HeaderDue = true;
  AddPlace(wrapping);
  EndWrapping(wrapping, out);
}

// Follows one byte of the sender's output and hands it on.
void Step(TmuxWrapping& wrapping, unsigned char byte, std::string& out) {
  ZmodemFrames& frames = wrapping.Frames;
  if (frames.HeaderDue) {
    frames.HeaderDue = false;
    PutDataHeader(wrapping, out);
  }
  switch (frames.Place) {
    case ZmodemPlace::Between:
    case ZmodemPlace::Pad:
      // A long wrapping is ended just before a ZPAD seen between frames. Put then opens a new
      // wrapping for that ZPAD.
      if (byte == ZPAD && frames.Place == ZmodemPlace::Between && wrapping.Held >= LongWrapping)
        EndWrapping(wrapping, out);
      Put(wrapping, out, byte);
      if (byte == ZPAD) frames.Place = ZmodemPlace::Pad;
      else
        frames.Place = frames.Place == ZmodemPlace::Pad && byte == ZDLE ? ZmodemPlace::HeaderStart
                                                                        : ZmodemPlace::Between;
      return;
    case ZmodemPlace::HeaderStart:
      Put(wrapping, out, byte);
      StartOfHeader(frames, byte);
      return;
    case ZmodemPlace::HexHeader:
      Put(wrapping, out, byte);
      // A hex header ends after its 14 digits, or at the first byte that is not a lowercase hex
      // digit.
      if (!IsHexDigit(byte) || --frames.Left == 0) frames.Place = ZmodemPlace::Between;
      return;
    case ZmodemPlace::BinHeader:
      Put(wrapping, out, byte);
      InBinaryHeader(frames, byte);
      return;
    case ZmodemPlace::Data: InData(wrapping, byte, out); return;
    case ZmodemPlace::Crc: InCrc(wrapping, byte, out); return;
  }
}

unsigned HexValue(const char* digits) {
  auto value = [](char digit) { return digit <= '9' ? digit - '0' : digit - 'a' + 10; };
  return static_cast<unsigned>(value(digits[0]) * 16 + value(digits[1]));
}

// A receiver's hex header whose CRC holds is its answer.
void TakeHexHeader(TmuxWrapping& wrapping, const char* digits) {
  unsigned char header[HeaderBytes];
  unsigned long crc = CrcStart(false);
  for (int i = 0; i < HeaderBytes; ++i) {
    header[i] = static_cast<unsigned char>(HexValue(digits + 2 * i));
    AddToCrc(crc, false, header[i]);
  }
  // A header whose CRC-16 over the five bytes does not match its last four digits is ignored.
  if (crc != (HexValue(digits + 10) << 8 | HexValue(digits + 12))) return;
  TakeAnswer(wrapping, header[0],
             header[1] | static_cast<unsigned long>(header[2]) << 8 |
                 static_cast<unsigned long>(header[3]) << 16 | static_cast<unsigned long>(header[4]) << 24);
}

}  // namespace

void WrapForTmux(TmuxWrapping& wrapping, const char* bytes, size_t count, std::string& out) {
  for (size_t i = 0; i < count; ++i) Step(wrapping, static_cast<unsigned char>(bytes[i]), out);
  // Ending the wrapping here makes tmux pass on bytes the sender may now wait behind.
  if (BetweenFrames(wrapping)) EndWrapping(wrapping, out);
}

void EndWrapping(TmuxWrapping& wrapping, std::string& out) {
  if (!wrapping.Open) return;
  out += "\x1b\\";
  wrapping.Open = false;
  wrapping.Held = 0;
  // The allowance stands for the bytes tmux writes of its own after the wrapping ends.
  wrapping.Carried += NoiseBytes;
}

size_t TmuxRoom(const TmuxWrapping& wrapping) {
  // With a window of 13696 and 10000 bytes unread, 3696 bytes are taken. A full window gives 0
  // while a place is out, and otherwise RoomWithoutPlace (1024).
  unsigned long long unread = wrapping.Carried - wrapping.Acknowledged;
  if (unread < wrapping.Window) return wrapping.Window - static_cast<size_t>(unread);
  return wrapping.PlacesOut > 0 ? 0 : RoomWithoutPlace;
}

void TakeAnswer(TmuxWrapping& wrapping, int type, unsigned long position) {
  // Any header other than ZACK acknowledges everything carried and forgets all places.
  if (type != ZACK) {
    wrapping.Acknowledged = wrapping.Carried;
    wrapping.PlacesOut = 0;
    return;
  }
  int answered = 0;
  // Places are answered in order. With places at positions 1000 and 2000, a ZACK at 1500
  // acknowledges the first, and the second moves to the front.
  while (answered < wrapping.PlacesOut && wrapping.Places[answered].Position <= position)
    wrapping.Acknowledged = wrapping.Places[answered++].CarriedAt;
  for (int i = answered; i < wrapping.PlacesOut; ++i) wrapping.Places[i - answered] = wrapping.Places[i];
  wrapping.PlacesOut -= answered;
}

bool BetweenFrames(const TmuxWrapping& wrapping) { return wrapping.Frames.Place == ZmodemPlace::Between; }

size_t WrapInPlace(TmuxWrapping& wrapping, char* bytes, size_t count, size_t capacity) {
  std::string out;
  out.reserve(capacity);
  WrapForTmux(wrapping, bytes, count, out);
  // The result is cut at capacity. The caller keeps count within UnwrappedRoom so that nothing is
  // cut.
  size_t length = out.size() < capacity ? out.size() : capacity;
  std::memcpy(bytes, out.data(), length);
  return length;
}

size_t MendKeysInPlace(TmuxKeys& keys, TmuxWrapping& wrapping, char* bytes, size_t count, size_t capacity) {
  std::string mended;
  for (size_t i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    bool put = keys.LineEndPut;
    keys.LineEndPut = false;
    // A 0x8A or LF right after a 0x8A that was put back is taken as the one already put, and
    // dropped.
    if (put && (byte == 0x8a || byte == '\n')) continue;
    mended += static_cast<char>(byte);
    // Matched reaches 17: three start bytes (ZPAD ZDLE 'B') and 14 digits.
    if (keys.Matched == 3 + HexHeaderDigits && byte == '\r') {
      mended += static_cast<char>(0x8a);
      keys.LineEndPut = true;
      keys.Matched = 0;
      TakeHexHeader(wrapping, keys.Digits);
    } else if (keys.Matched >= 3) {
      bool digit = IsHexDigit(byte) && keys.Matched < 3 + HexHeaderDigits;
      if (digit) keys.Digits[keys.Matched - 3] = static_cast<char>(byte);
      keys.Matched = digit ? keys.Matched + 1 : 0;
    } else {
      const unsigned char start[] = {ZPAD, ZDLE, 'B'};
      // A ZPAD that breaks a partial match starts a new match at 1.
      keys.Matched = byte == start[keys.Matched] ? keys.Matched + 1 : byte == ZPAD ? 1 : 0;
    }
  }
  size_t length = mended.size() < capacity ? mended.size() : capacity;
  std::memcpy(bytes, mended.data(), length);
  return length;
}

bool TakeStatusAnswer(StatusAnswer& answer, const char* bytes, size_t count) {
  static const char wanted[] = "\x1b[0n";
  for (size_t i = 0; i < count; ++i) {
    // Matched persists across calls, so the answer may arrive split over several reads.
    if (bytes[i] == wanted[answer.Matched]) ++answer.Matched;
    else answer.Matched = bytes[i] == wanted[0] ? 1 : 0;
    if (answer.Matched == static_cast<int>(sizeof wanted) - 1) {
      answer.Matched = 0;
      return true;
    }
  }
  return false;
}
