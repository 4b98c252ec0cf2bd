/*
 * Formats on-screen text: padded and lower-cased strings cut to 80 characters, short byte counts,
 * 12-hour times and short dates. It also sounds the click, reaching the clock and tone device
 * through platform calls.
 */
#include "screen/text.h"

#include <cstdio>

#include "platform/platform.h"

const char* const MonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string PadRight(std::string_view text, uint8_t width, char fill) {
  // The text is cut to 80 characters first, and padding can then grow it to width, which may be up
  // to 255.
  std::string copy(text.substr(0, 80));
  if (copy.size() < width) copy.append(width - copy.size(), fill);
  return copy;
}

std::string PadLeft(std::string_view text, uint8_t width, char fill) {
  std::string copy(text.substr(0, 80));
  if (copy.size() < width) copy.insert(0, width - copy.size(), fill);
  return copy;
}

std::string LowerCase(std::string_view text) {
  std::string copy(text.substr(0, 80));
  for (char& c : copy)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return copy;
}

std::string IntText(int64_t value) { return std::to_string(value); }

std::string ByteCountText(uint64_t bytes) {
  if (bytes < 1000000000) return IntText(static_cast<int64_t>(bytes));
  static const char Units[] = "KMGTPE";
  double scaled = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Dividing until the value drops under 999.5 keeps the rounded number to three digits. For
  // example, 5,000,000,000 bytes gives 4882812.5 K, then 4768.4 M, then 4.66 G, shown as "4.7G".
  while (scaled >= 999.5 && unit < 5) {
    scaled /= 1024;
    ++unit;
  }
  char text[16];
  // Values below 9.95 show one decimal, since 9.95 would round to "10.0".
  std::snprintf(text, sizeof text, scaled < 9.95 ? "%.1f%c" : "%.0f%c", scaled, Units[unit]);
  return text;
}

std::string HourMinuteText(unsigned hour, unsigned minute) {
  // Hour 0 becomes 12am and hour 13 becomes 1pm, and a minute of 5 is padded to "05".
  const char* suffix = hour >= 12 && hour <= 23 ? "pm" : "am";
  unsigned dial = hour % 12;
  if (dial == 0) dial = 12;
  return std::to_string(dial) + ":" + PadLeft(std::to_string(minute), 2, '0') + suffix;
}

std::string ShortDateText(unsigned year, unsigned month, unsigned day) {
  // A damaged stamp may hold month 0 or 13 to 15: shown as "???".
  const char* name = month >= 1 && month <= 12 ? MonthNames[month] : "???";
  // Only the last two digits of the year are shown, with no leading zero.
  return std::to_string(day) + " " + name + " " + std::to_string(year % 100);
}

std::string TimeText() {
  int hour, minute, second;
  GetTime(hour, minute, second);
  return HourMinuteText(static_cast<unsigned>(hour), static_cast<unsigned>(minute));
}

std::string DateText() {
  int year, month, day;
  GetDate(year, month, day);
  return ShortDateText(static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day));
}

void Beep() {
  if (!ToneDevicePresent()) {  // the bell needs no pause: nothing to switch off
    RingBell();
    return;
  }
  ToneOn(1000);
  Delay(30);
  ToneOff();
}
