// Text, time and date formatting, and the click of Beep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern const char* const MonthNames[13];  // 1 to 12: "Jan" .. "Dec"

std::string PadRight(std::string_view text, uint8_t width, char fill);  // never cuts below 80
std::string PadLeft(std::string_view text, uint8_t width, char fill);
std::string LowerCase(std::string_view text);
std::string IntText(int64_t value);
// A size or byte total: its digits up to 9 of them; from 10 digits on a
// short form with a 1024-based unit that keeps the column width ("4.7G",
// "954M").
std::string ByteCountText(uint64_t bytes);
std::string HourMinuteText(unsigned hour, unsigned minute);
std::string ShortDateText(unsigned year, unsigned month, unsigned day);
std::string TimeText();
std::string DateText();
// 1000 Hz for 30 ms; the terminal bell where there is no tone device.
void Beep();
