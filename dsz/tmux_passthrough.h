// The driver's output carried out of tmux. Inside tmux (3.3 or later, with
// the pane's allow-passthrough on) what a program wraps in
// ESC P tmux; ... ESC \ (every ESC inside doubled) reaches the terminal
// outside tmux unchanged. After every such wrapping tmux writes some bytes
// of its own to that terminal (it sets its colours, cursor, modes and
// scroll region again), so a wrapping may end only where the receiver at
// the terminal skips noise: between Zmodem frames, where it looks for the
// next header. Inside a header or a data subpacket the noise would spoil a
// CRC and cost a retry.
//
// The wrapper follows the sender's Zmodem frames as they pass: headers
// (hex, or binary with a 16- or 32-bit CRC), and after a header that
// carries data (ZFILE, ZDATA, ZSINIT, ZCOMMAND) the data subpackets up to
// the one that ends the frame (ZCRCE, or ZCRCW, which waits for an
// acknowledgement). Between frames is where the sender waits for the
// receiver; there each wrapping ends once the bytes at hand are handed
// over (and before the next frame when the wrapping has grown long).
//
// tmux holds a wrapping whole until its end and drops one of more than a
// megabyte, while a streaming sender sends a whole file as one frame of
// subpackets that wait for nothing. So once a wrapping has grown to
// PlaceEvery bytes inside a file's data (or less for a small window),
// the wrapper makes a place of its own: the
// subpacket ending there ends with ZCRCW instead (its CRC made anew), the
// wrapping ends, and the rest goes on after a ZDATA header at the file
// position reached, of the frame's own format. The receiver takes that as
// the sender's frames; its acknowledgement reaches the sender, which takes
// it in its stride, as it does a windowed receiver's.
//
// tmux also discards everything it has for a terminal that falls behind
// by more than eight bytes a cell of the screen (14,721 bytes at 80 x 23)
// and redraws the screen instead, which would lose protocol bytes. So the
// wrapper counts the bytes tmux writes to the terminal (the wrappings'
// insides, and an allowance for tmux's own after each) and keeps those
// not yet known to be read within a window below that limit, made for the
// smallest terminal that shows the pane. Its places come every few
// kilobytes, each acknowledged by the receiver with a ZACK at the place's
// file position (another header of the receiver's shows it has read all);
// the wrapper takes no more of the sender's output only while the window
// is full and a place's answer is still to come. The next places go on
// meanwhile: the receiver reads a ZDATA header after its ZACK as usual,
// and tmux's bytes land between the frames, where it skips them.
#pragma once

#include <cstddef>
#include <string>

// Where the sender's output stands in its Zmodem frames.
enum class ZmodemPlace {
  Between,      // between frames: the receiver looks for a header
  Pad,          // after ZPAD ('*'), maybe a header beginning
  HeaderStart,  // after ZPAD ZDLE: the header's format follows
  HexHeader,    // inside a hex header
  BinHeader,    // inside a binary header
  Data,         // inside a data subpacket
  Crc,          // the CRC after a subpacket's end
};

struct ZmodemFrames {
  ZmodemPlace Place = ZmodemPlace::Between;
  bool Escaped = false;          // the last byte was ZDLE (in binary parts)
  int Left = 0;                  // bytes still to come in the header or CRC
  int CrcBytes = 2;              // of the data subpackets: 2, or 4 after a ZBIN32 header
  unsigned char Header[5] = {};  // a binary header's type and four bytes
  int HeaderGot = 0;
  bool FrameGoesOn = false;    // the subpacket that ends with this CRC is followed by another
  bool FileData = false;       // the frame is a ZDATA one
  unsigned long Position = 0;  // the file position of the next data byte
  unsigned long Crc = 0;       // of the subpacket so far
  bool Replaced = false;       // the sender's CRC is dropped: the wrapper sent its own
  bool HeaderDue = false;      // a ZDATA header goes before the sender's next byte
};

// A place of the wrapper's own whose answer is still to come: the file
// position its subpacket ends at, and the bytes carried up to that end.
struct TmuxPlace {
  unsigned long Position = 0;
  unsigned long long CarriedAt = 0;
};
constexpr int MostPlaces = 8;

constexpr size_t LongWrapping = 65536;
constexpr size_t NoiseBytes = 128;     // tmux's own after a wrapping: about 80
constexpr size_t WindowMargin = 1024;  // for the bytes of the wrapper's own in one read
constexpr size_t LeastWindow = 4096;
constexpr size_t PlaceEvery = 4096;  // bytes of a wrapping, at most
constexpr size_t RoomWithoutPlace = 1024;

// The window for a terminal of so many cells.
constexpr size_t TmuxWindow(long cells) {
  size_t limit = 8 * static_cast<size_t>(cells > 0 ? cells : 1);
  return limit > LeastWindow + WindowMargin ? limit - WindowMargin : LeastWindow;
}

struct TmuxWrapping {
  bool Open = false;  // inside ESC P tmux; ... not yet ended
  size_t Held = 0;    // bytes inside the open wrapping so far, as handed to tmux
  size_t Window = TmuxWindow(80 * 23);
  unsigned long long Carried = 0;       // bytes tmux writes to the terminal
  unsigned long long Acknowledged = 0;  // of them, read there as the receiver's answers show
  TmuxPlace Places[MostPlaces];         // the oldest first
  int PlacesOut = 0;
  ZmodemFrames Frames;
};

// How many bytes of the sender's output the wrapper takes now: none while
// the window is full and a place's answer is to come.
size_t TmuxRoom(const TmuxWrapping& wrapping);

// A header of the receiver's (its type and its four bytes as a position):
// a ZACK acknowledges the places up to its position, any other header
// shows the receiver has read all.
void TakeAnswer(TmuxWrapping& wrapping, int type, unsigned long position);

// Appends to out what tmux is to be handed for the driver's bytes: each
// byte inside a wrapping, ESC doubled; a wrapping ends at the end of the
// bytes when they end between frames, and before a frame that begins
// between frames once it holds LongWrapping bytes.
void WrapForTmux(TmuxWrapping& wrapping, const char* bytes, size_t count, std::string& out);

// Ends an open wrapping (at the end of the driver's output): ESC \, or
// nothing.
void EndWrapping(TmuxWrapping& wrapping, std::string& out);

// Whether the bytes so far end between frames.
bool BetweenFrames(const TmuxWrapping& wrapping);

// Wrapping in place: bytes[0, count) are wrapped within bytes[0, capacity),
// which holds them when count is at most UnwrappedRoom(capacity); returns
// the wrapped length.
constexpr size_t UnwrappedRoom(size_t capacity) { return (capacity - 256) / 2; }
size_t WrapInPlace(TmuxWrapping& wrapping, char* bytes, size_t count, size_t capacity);

// What the terminal sends reaches DSZ as tmux's keys: bytes that are no
// character are dropped, among them the 0x8A that ends a receiver's hex
// headers (CR, then LF with its high bit), and a sender that waits for it
// after a ZFIN waits a second before its closing "OO". The keys are mended
// in place: after the CR ending a hex header a 0x8A is put back, and one
// that does come after it is then dropped. bytes[0, count) must fit twice
// within capacity; returns the new length.
struct TmuxKeys {
  int Matched = 0;          // bytes of a hex header seen so far (ZPAD ZDLE 'B' and digits)
  char Digits[14] = {};     // its digits
  bool LineEndPut = false;  // the last byte was a 0x8A put back
};
// A hex header of the receiver's is handed to TakeAnswer.
size_t MendKeysInPlace(TmuxKeys& keys, TmuxWrapping& wrapping, char* bytes, size_t count, size_t capacity);

// Before a send DSZ asks the terminal for its status (ESC [ 5 n) through
// the passthrough: while tmux has a redraw of the terminal pending (just
// after the terminal attached, or after an option changed) it drops what
// the pane hands through, and the sender's first frames would be lost with
// it. The terminal's answer (ESC [ 0 n) coming back as keys shows the way
// is open and all before it has reached the terminal.
constexpr char TmuxStatusQuestion[] = "\x1bPtmux;\x1b\x1b[5n\x1b\\";
struct StatusAnswer {
  int Matched = 0;  // bytes of the answer seen so far
};
// Follows the keys; true once the answer has come.
bool TakeStatusAnswer(StatusAnswer& answer, const char* bytes, size_t count);
