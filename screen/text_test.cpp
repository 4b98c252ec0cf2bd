/*
 * Table-driven checks of the text helpers: padding and lower-casing, which cap results at 80
 * characters, number, clock, date and byte-count texts, time and date read from the clock, and the
 * two ways Beep can sound. Each table's results are built when the array is initialised, so every
 * call runs before any expectation is checked.
 */
#include "screen/text.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace {

TEST(TextTest, PaddingTable) {
  struct Case {
    std::string Got;
    std::string Want;
  };
  // Padding never cuts text shorter than its width, so "abc" padded to 2 stays "abc". Any input
  // over 80 comes back as 80 characters, as with 90 'x' or 85 'Q'. Bytes 128 and above pass
  // LowerCase unchanged.
  const Case cases[] = {
      {PadRight("abc", 2, ' '), "abc"},
      {PadRight("abc", 5, '.'), "abc.."},
      {PadRight("abc", 0, ' '), "abc"},
      {PadRight("", 3, '\xCD'), "\xCD\xCD\xCD"},
      {PadRight(std::string(90, 'x'), 10, ' '), std::string(80, 'x')},
      {PadLeft("7", 2, '0'), "07"},
      {PadLeft("123", 2, '0'), "123"},
      {PadLeft("ab", 4, '\xFA'),
       "\xFA\xFA"
       "ab"},
      {PadLeft(std::string(90, 'y'), 2, ' '), std::string(80, 'y')},
      {LowerCase("README.TXT"), "readme.txt"},
      {LowerCase("A1-\x8E\xC9z"), "a1-\x8E\xC9z"},
      {LowerCase(std::string(85, 'Q')), std::string(80, 'q')},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want);
}

TEST(TextTest, NumbersAndClockTexts) {
  struct Case {
    std::string Got;
    std::string Want;
  };
  // Hours wrap on 12, so 0 shows as 12am and 12 as 12pm; with 24 taken off, 31 gives 7am. Years
  // keep only year mod 100 with no leading zero, so 2005 shows as "5".
  const Case cases[] = {
      {IntText(0), "0"},
      {IntText(-5), "-5"},
      {IntText(2147483647), "2147483647"},
      {HourMinuteText(13, 5), "1:05pm"},
      {HourMinuteText(0, 0), "12:00am"},
      {HourMinuteText(12, 30), "12:30pm"},
      {HourMinuteText(9, 45), "9:45am"},
      {HourMinuteText(23, 59), "11:59pm"},
      {HourMinuteText(0, 7), "12:07am"},
      {HourMinuteText(24, 3), "12:03am"},  // damaged stamps: hours 24-31 are morning
      {HourMinuteText(31, 0), "7:00am"},
      {ShortDateText(1991, 3, 5), "5 Mar 91"},
      {ShortDateText(1999, 12, 25), "25 Dec 99"},
      {ShortDateText(2000, 1, 1), "1 Jan 0"},
      {ShortDateText(2005, 7, 9), "9 Jul 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want);
}

TEST(TextTest, ByteCountsKeepTheirColumnWidth) {
  struct Case {
    uint64_t Bytes;
    const char* Text;
  };
  // Past 999999999 the text counts in powers of 1024 within four characters. For example,
  // 1000000000 / 1048576 is about 953.7, shown as 954M, and 5046586573 / 2^30 is about 4.70, shown
  // as 4.7G. 1073741823 is just under 2^30 yet rounds to 1.0G.
  const Case cases[] = {
      {0, "0"},
      {999999999, "999999999"},
      {1000000000, "954M"},
      {5046586573ull, "4.7G"},
      {10737418240ull, "10G"},
      {1099511627776ull * 3, "3.0T"},
      {UINT64_MAX, "16E"},
      {999999999999ull, "931G"},
      {1073741823, "1.0G"},
  };
  for (const Case& c : cases) EXPECT_EQ(ByteCountText(c.Bytes), c.Text) << c.Bytes;
}

TEST(TextTest, TimeAndDateComeFromTheClock) {
  FakeReset();
  FakeSetClock(2004, 2, 29, 12, 0, 0);
  EXPECT_EQ(TimeText(), "12:00pm");
  EXPECT_EQ(DateText(), "29 Feb 4");
}

TEST(TextTest, BeepIsA30MillisecondToneOrTheBell) {
  FakeReset();
  Beep();
  ASSERT_EQ(FakeTones().size(), 2u);
  EXPECT_EQ(FakeTones()[0].Hertz, 1000u);
  EXPECT_EQ(FakeTones()[1].Hertz, 0u);
  EXPECT_EQ(FakeTones()[1].AtMilliseconds - FakeTones()[0].AtMilliseconds, 30);
  // With the tone device off, Beep rings the bell and must skip the 30 ms pause, so the fake clock
  // stays put.
  FakeSetToneDevice(false);
  int64_t before = FakeNowMilliseconds();
  Beep();
  EXPECT_EQ(FakeBells(), 1);
  EXPECT_EQ(FakeNowMilliseconds(), before) << "no pause without a speaker";
}

}  // namespace
