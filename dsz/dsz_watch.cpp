/*
 * Matches bytes from either side of the line against a fixed table of sequence rules, and follows
 * a terminal cursor through the driver's output. Rules() builds the table once, in Watched order,
 * so a rule's position is also its event's bit and its slot in the Watchers arrays. WatchBytes
 * passes each switched-on rule of the given side to RunRule, and RunRule's Matched count carries a
 * partial match from one call into the next. FollowCursor looks up a CursorMove for every byte in
 * a 256-entry table built from CursorRows, and updates Shown as it goes.
 */
#include "dsz/dsz_watch.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr unsigned char CAN = 0x18;  // also Zmodem's ZDLE
constexpr unsigned char BS = 0x08;

std::bitset<256> Bytes(std::initializer_list<unsigned char> bytes) {
  std::bitset<256> set;
  for (unsigned char byte : bytes) set.set(byte);
  return set;
}

std::bitset<256> AllBut(std::initializer_list<unsigned char> bytes) { return ~Bytes(bytes); }

SequenceRule Row(Watched event, WatchSide side, std::initializer_list<std::bitset<256>> steps) {
  SequenceRule rule{event, side, 0, {}};
  for (const std::bitset<256>& step : steps) rule.Step[rule.Steps++] = step;
  return rule;
}

struct Table {
  std::vector<SequenceRule> Rules;
  int FirstByte[static_cast<size_t>(Watched::Count)];  // the one byte the first step takes; -1: more
};

const Table& Rules() {
  static const Table table = [] {
    const auto far = WatchSide::FromFarEnd;
    const auto can = Bytes({CAN});
    Table made;
    // These rows must stay in the order of Watched, because RuleOf, the event bits and the
    // Watchers arrays all index by row position.
    made.Rules = {
        Row(Watched::Cancel, far, {can, can, can, can, can}),
        Row(Watched::CancelWithdrawn, far, {AllBut({CAN, BS})}),
        Row(Watched::ZmodemAnswer, far, {Bytes({'*'}), can}),
        Row(Watched::BlockAnswer, far, {Bytes({0x01, 0x02, 0x04})}),
        Row(Watched::RequestAnswer, far, {Bytes({'C', 'G', 0x15})}),
        Row(Watched::ClosingAsked, WatchSide::FromDriver,
            {Bytes({'*'}), can, Bytes({'B'}), Bytes({'0'}), Bytes({'8'})}),
        Row(Watched::ClosingCame, far, {Bytes({'O'}), Bytes({'O'})}),
        Row(Watched::DriverCancel, WatchSide::FromDriver, {can, can, can, can, can}),
    };
    // When a first step takes exactly one byte, as for Cancel's CAN or ClosingCame's 'O', that
    // byte is stored so RunRule can jump to it with memchr. BlockAnswer's three bytes or
    // CancelWithdrawn's 254 bytes leave -1.
    for (size_t i = 0; i < made.Rules.size(); ++i) {
      const std::bitset<256>& first = made.Rules[i].Step[0];
      made.FirstByte[i] = -1;
      if (first.count() == 1)
        for (int byte = 0; byte < 256; ++byte)
          if (first.test(static_cast<size_t>(byte))) made.FirstByte[i] = byte;
    }
    return made;
  }();
  return table;
}

size_t IndexOf(Watched event) { return static_cast<size_t>(event); }

// Runs one rule over the bytes; one past the byte that completed its last
// match, 0 when it did not fire.
size_t RunRule(const SequenceRule& rule, int firstByte, size_t& matched, const char* bytes, size_t count) {
  size_t lastEnd = 0;
  for (size_t at = 0; at < count; ++at) {
    // The jump is made only when no partial match is pending. If no starting byte is left, the
    // rest of the read can neither fire nor start the rule.
    if (matched == 0 && firstByte >= 0) {  // skip to the next byte that can start the rule
      const void* next = std::memchr(bytes + at, firstByte, count - at);
      if (next == nullptr) return lastEnd;
      at = static_cast<size_t>(static_cast<const char*>(next) - bytes);
    }
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    // On a mismatch the byte may still start a new run, so matched becomes 1 rather than 0. For
    // ZFIN, "**" CAN "B08" fails Step[1] at the second '*', restarts there, and still fires. Only
    // the first step is retried.
    if (rule.Step[matched].test(byte)) ++matched;
    else matched = rule.Step[0].test(byte) ? 1 : 0;
    // After a full match the count restarts from zero, so ten CANs fire Cancel twice and leave
    // lastEnd at 10.
    if (matched == rule.Steps) {
      lastEnd = at + 1;
      matched = 0;
    }
  }
  return lastEnd;
}

}  // namespace

const SequenceRule& RuleOf(Watched event) { return Rules().Rules[IndexOf(event)]; }

void SwitchOn(Watchers& watchers, Watched event) { watchers.On.set(IndexOf(event)); }

void SwitchOff(Watchers& watchers, Watched event) {
  watchers.On.reset(IndexOf(event));
  // The partial count is dropped here, so a run begun before switching off is not finished by
  // bytes fed after switching on.
  watchers.Matched[IndexOf(event)] = 0;
}

bool IsOn(const Watchers& watchers, Watched event) { return watchers.On.test(IndexOf(event)); }

unsigned WatchBytes(Watchers& watchers, WatchSide side, const char* bytes, size_t count) {
  unsigned events = 0;
  const Table& table = Rules();
  for (size_t i = 0; i < table.Rules.size(); ++i) {
    const SequenceRule& rule = table.Rules[i];
    if (rule.Side != side) continue;
    // This is cleared for every rule of this side, whether on or off. Rules of the other side keep
    // the value from their own last call.
    watchers.LastEnd[i] = 0;
    if (!watchers.On.test(i)) continue;
    watchers.LastEnd[i] = RunRule(rule, table.FirstByte[i], watchers.Matched[i], bytes, count);
    if (watchers.LastEnd[i] != 0) events |= 1u << i;
  }
  return events;
}

namespace {

struct CursorRow {
  std::bitset<256> Takes;
  CursorMove Move;
};

std::bitset<256> Range(int from, int to) {
  std::bitset<256> set;
  for (int byte = from; byte <= to; ++byte) set.set(static_cast<size_t>(byte));
  return set;
}

// Bytes of 80h and above start or continue a UTF-8 character: the
// character advances the cursor once, at its first byte (see FollowCursor).
const std::vector<CursorRow>& CursorRows() {
  // Rows are tried in order and the first match wins. Bytes in no row, such as ESC, BEL, CAN and
  // 7Fh, give None.
  static const std::vector<CursorRow> rows = {
      {Bytes({'\n', '\v', '\f'}), CursorMove::Down},
      {Bytes({'\r'}), CursorMove::Home},
      {Bytes({BS}), CursorMove::Back},
      {Bytes({'\t'}), CursorMove::Tab},
      {Range(0x20, 0x7E) | Range(0x80, 0xFF), CursorMove::Advance},
  };
  return rows;
}

}  // namespace

CursorMove CursorMoveOf(unsigned char byte) {
  for (const CursorRow& row : CursorRows())
    if (row.Takes.test(byte)) return row.Move;
  return CursorMove::None;
}

void FollowCursor(Shown& shown, const char* bytes, size_t count) {
  static const auto moves = [] {
    std::vector<CursorMove> table(256);
    for (int byte = 0; byte < 256; ++byte)
      table[static_cast<size_t>(byte)] = CursorMoveOf(static_cast<unsigned char>(byte));
    return table;
  }();
  for (size_t i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    // A byte from 80h to BFh continues a character only right after a lead byte or another
    // continuation byte. Anywhere else it advances a column by itself. For example, with C3 A9, C3
    // advances to column 1 and sets InCharacter, then A9 is continuing and moves nothing.
    bool continuing = shown.InCharacter && (byte & 0xC0) == 0x80;
    shown.InCharacter = byte >= 0x80 && (byte >= 0xC0 || continuing);
    switch (moves[byte]) {
      case CursorMove::Down: ++shown.Rows; break;
      case CursorMove::Home: shown.Column = 0; break;
      case CursorMove::Back:
        if (shown.Column > 0) --shown.Column;
        break;
      // Moves to the next multiple of 8, capped at the last column. Column 1 goes to 8; with Width
      // 10, column 8 goes to 9.
      case CursorMove::Tab: shown.Column = std::min(shown.Width - 1, (shown.Column / 8 + 1) * 8); break;
      case CursorMove::Advance:
        if (continuing) break;
        // The wrap happens only when another character arrives at a full row. With Width 10, ten
        // characters leave Column 10 and Rows 0; an eleventh gives Rows 1 and Column 1.
        if (shown.Column >= shown.Width) {
          shown.Column = 0;
          ++shown.Rows;
        }
        ++shown.Column;
        shown.Any = true;
        break;
      case CursorMove::None: break;
    }
  }
}
