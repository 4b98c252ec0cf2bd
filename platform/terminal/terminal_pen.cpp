// The refresher's pen: how an attribute of the video memory is drawn on the
// terminal (colours, or modes on a terminal without them) and the bytes
// that change the pen from one attribute to another.
#include "platform/terminal/refresher.h"

namespace refresher {

namespace {

// Brightness (0-255) of the 16 PC colours, for the monochrome mapping.
constexpr int Brightness[16] = {0, 19, 100, 119, 51, 70, 100, 170, 85, 104, 185, 214, 136, 155, 236, 255};

// A terminal without colours has two backgrounds: its own, for black and
// blue (the desktop and the colour set's panels), and reverse video for the
// others (the colour set's red highlight, the monochrome set's grey panels),
// so a highlight always stands out. Text darker than its background is
// reversed too.
bool ReversedBackground(int fore, int back) {
  return (back != 0 && back != 1) || Brightness[back] > Brightness[fore];
}

Pen MonochromePenOf(const TerminalCapabilities& caps, uint8_t attribute) {
  int fore = attribute & 0x0F;
  int back = (attribute >> 4) & 0x07;
  Pen pen;
  pen.Reverse = !caps.Reverse.empty() && ReversedBackground(fore, back);
  pen.Bold = !caps.Bold.empty() && !pen.Reverse && fore > 8;
  pen.Blank = fore == back;
  pen.Blink = !caps.Blink.empty() && (attribute & 0x80) != 0;
  return pen;
}

}  // namespace

Pen PenOf(const TerminalCapabilities& caps, uint8_t attribute) {
  if (caps.Monochrome) return MonochromePenOf(caps, attribute);
  Pen pen;
  int fore = attribute & 0x0F;
  pen.Bold = caps.BrightByBold && fore >= 8;
  pen.Foreground = caps.BrightByBold ? fore & 7 : fore;
  pen.Background = (attribute >> 4) & 0x07;
  pen.Blink = !caps.Blink.empty() && (attribute & 0x80) != 0;
  return pen;
}

namespace {

// Modes can only be switched off all at once, by a reset.
bool NeedsReset(int from, const Pen& now, const Pen& target) {
  return from == -1 || (now.Bold && !target.Bold) || (now.Blink && !target.Blink) ||
         (now.Reverse && !target.Reverse);
}

}  // namespace

// The bytes that change the terminal's pen from attribute `from` (-1
// unknown, PenReset just reset) to attribute `to`. Where every attribute
// string is a plain SGR, one sequence carries the reset, the modes and both
// colours that change; from an unknown pen, what the reset does besides (a
// character set) goes first.
std::string PenChange(const TerminalCapabilities& caps, int from, uint8_t to) {
  if (from == to) return std::string();
  Pen target = PenOf(caps, to);
  Pen now = from < 0 ? Pen() : PenOf(caps, static_cast<uint8_t>(from));
  bool combined = caps.CombinedAttributes;
  std::string bytes;
  std::string parameters;
  auto add = [&](const std::string& sequence, const std::string& parameter) {
    if (!combined) {
      bytes += sequence;
      return;
    }
    if (!parameters.empty()) parameters += ';';
    parameters += parameter;
  };
  if (NeedsReset(from, now, target)) {
    if (combined && from == -1) bytes = caps.ResetExtra;
    add(caps.ResetAttributes, "0");
    now = Pen();
  }
  if (target.Bold && !now.Bold) add(caps.Bold, caps.BoldParameter);
  if (target.Blink && !now.Blink) add(caps.Blink, caps.BlinkParameter);
  if (target.Reverse && !now.Reverse) add(caps.Reverse, caps.ReverseParameter);
  if (target.Foreground >= 0 && target.Foreground != now.Foreground)
    add(caps.Foreground[target.Foreground], caps.ForegroundParameter[target.Foreground]);
  if (target.Background >= 0 && target.Background != now.Background)
    add(caps.Background[target.Background], caps.BackgroundParameter[target.Background]);
  if (!parameters.empty()) bytes += "\x1b[" + (parameters == "0" ? std::string() : parameters) + "m";
  return bytes;
}

}  // namespace refresher
