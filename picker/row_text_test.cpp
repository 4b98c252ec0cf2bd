/*
 * Checks BuildRowText against fixed rows, one table case each: names in lower and upper case, long
 * names cut in the middle, a UTF-8 name shown in code page 437, directories, sizes too wide for
 * their column or given with a unit, damaged stamps and the empty reading's placeholder. Every
 * case uses the default empty alike set.
 */
#include "picker/row_text.h"

#include <gtest/gtest.h>

#include "picker/picker_test_support.h"

namespace {

using picker_test::Stamp;

// Shared by most cases; it shows as 5 Mar 91 and 2:07pm, hour 14 reading as 2 in the afternoon.
const uint32_t March5th1991At1407 = Stamp(1991, 3, 5, 14, 7);

TEST(RowTextTest, LayoutOfRows) {
  struct Case {
    DirEntry Entry;
    std::string Row;
  };
  // Worked layout of the first row: "readme   .txt" (13), a blank, "    1234" (8), two blanks, " 5
  // Mar 91" (9), two blanks, " 2:07pm" (7), 42 characters in all.
  const Case cases[] = {
      {{AttributeArchive, March5th1991At1407, 1234, "readme.txt"},
       "readme   .txt     1234   5 Mar 91   2:07pm"},
      {{AttributeArchive, March5th1991At1407, 1234, "README.TXT"},
       "README   .TXT     1234   5 Mar 91   2:07pm"},
      {{AttributeArchive, Stamp(2024, 12, 31, 0, 5), 0, "makefile"},
       "makefile             0  31 Dec 24  12:05am"},
      {{AttributeDirectory, Stamp(1999, 1, 9, 23, 59), 0, ".."},
       "..               <DIR>   9 Jan 99  11:59pm"},
      {{AttributeDirectory, Stamp(2001, 6, 15, 12, 0), 0, "Uploads"},
       "Uploads          <DIR>   15 Jun 1  12:00pm"},
      {{AttributeArchive, March5th1991At1407, 99, "a-very-long-file-name.txt"},
       "a-ve~name.txt       99   5 Mar 91   2:07pm"},
      {{AttributeArchive, March5th1991At1407, 7, "caf\xC3\xA9.txt"},
       "caf\x82     .txt        7   5 Mar 91   2:07pm"},
      // 9 digits: the size column grows by one, the time loses its last character
      {{AttributeArchive, March5th1991At1407, 123456789, "big.dat"},
       "big      .dat 123456789   5 Mar 91   2:07p"},
      // 10 digits and more keep the column width with a unit
      {{AttributeArchive, March5th1991At1407, 5046586573ull, "dvd.iso"},
       "dvd      .iso     4.7G   5 Mar 91   2:07pm"},
      {{AttributeArchive, March5th1991At1407, 999999999, "max.dat"},
       "max      .dat 999999999   5 Mar 91   2:07p"},
      // damaged stamps: an hour of 24 to 31 reads "am", a month of 0 or 13 "???"
      {{AttributeArchive, Stamp(1991, 3, 5, 25, 7), 1, "hour25"},
       "hour25               1   5 Mar 91   1:07am"},
      {{AttributeArchive, Stamp(1991, 3, 5, 24, 0), 1, "hour24"},
       "hour24               1   5 Mar 91  12:00am"},
      {{AttributeArchive, Stamp(1991, 0, 5, 10, 0), 1, "month0"},
       "month0               1   5 ??? 91  10:00am"},
      {{AttributeArchive, Stamp(1991, 13, 5, 10, 0), 1, "month13"},
       "month13              1   5 ??? 91  10:00am"},
      {{AttributeDirectory, 0, 0, ""}, std::string(32, ' ')},  // the empty reading's placeholder
  };
  // The name in the failure message tells which case differed.
  for (const Case& c : cases) EXPECT_EQ(BuildRowText(c.Entry), c.Row) << "name: " << c.Entry.Name;
}

}  // namespace
