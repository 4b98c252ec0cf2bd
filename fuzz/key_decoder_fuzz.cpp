// The key decoder on any bytes: the input decoded whole and decoded in the
// slices that the first bytes choose must give the same input, and nothing
// may be left pending after the quiet time.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

bool Same(const TerminalInput& a, const TerminalInput& b) {
  return a.What == b.What && a.Character == b.Character && a.ScanCode == b.ScanCode && a.Mouse == b.Mouse &&
         a.Col == b.Col && a.Row == b.Row;
}

KeyDecoder NewDecoder() {
  KeyDecoder decoder;
  decoder.ExtraKeys = {{"\x1bZx", 0, 59}, {"\x1b[G", 0, 76}, {"\x1b[1~", 0, 79}};
  return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte tells how many of the next bytes are slice lengths.
  size_t cutCount = data[0] % 8;
  if (size < 1 + cutCount) return 0;
  const uint8_t* cuts = data + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1 + cutCount), size - 1 - cutCount);

  KeyDecoder whole = NewDecoder();
  std::vector<TerminalInput> fromWhole;
  DecodeKeyBytes(whole, bytes, fromWhole);
  FinishKeyBytes(whole, fromWhole);

  KeyDecoder split = NewDecoder();
  std::vector<TerminalInput> fromSplit;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    size_t length = i < cutCount ? cuts[i] % 16 + 1 : bytes.size() - at;
    if (length > bytes.size() - at) length = bytes.size() - at;
    DecodeKeyBytes(split, bytes.substr(at, length), fromSplit);
    at += length;
  }
  FinishKeyBytes(split, fromSplit);

  if (fromWhole.size() != fromSplit.size()) std::abort();
  for (size_t i = 0; i < fromWhole.size(); ++i)
    if (!Same(fromWhole[i], fromSplit[i])) std::abort();
  if (!whole.Pending.empty() || !split.Pending.empty() || whole.SkippingSequence) std::abort();
  return 0;
}
