// lrzsz's lines, one kind a row, as DSZ reads them into file reports.
#include "dsz/dsz_driver_reports.h"

#include <gtest/gtest.h>

namespace {

// Each row is what lrzsz wrote, fed in one read, and the report expected for the single file it
// yields; -1 for Bytes or Rate means no figure was read.
struct LineCase {
  const char* Lines;  // as lrzsz wrote them
  const char* Name;   // the one file reported
  bool Begun;
  FileResult Result;
  long long Bytes;
  long long Rate;
  const char* Reason;
};

// Names keep what follows the prefix as it stands, so "x: y.bin" keeps its colon, and the Xmodem
// name runs to the last ", " before " blocks: ", giving "a, b.bin". The 100/300 row stays Pending
// because the count is short of the announced total.
const LineCase LineCases[] = {
    {"Sending: a b.bin\n", "a b.bin", true, FileResult::Pending, -1, -1, ""},
    {"Receiving: x: y.bin\n", "x: y.bin", true, FileResult::Pending, -1, -1, ""},
    {"Sending a, b.bin, 39 blocks: Give your local XMODEM receive command now.\r\n", "a, b.bin", false,
     FileResult::Pending, -1, -1, ""},
    {"rx: ready to receive in.bin\r\n", "in.bin", false, FileResult::Pending, -1, -1, ""},
    {"Receiving: r.bin\n\rBytes received:     300/    300   BPS:89177   \r\n", "r.bin", true,
     FileResult::Done, 300, 89177, ""},
    {"Receiving: r.bin\n\rBytes received:     100/    300   BPS:777   \r\n", "r.bin", true,
     FileResult::Pending, 100, 777, ""},
    {"Sending: s.bin\n\rBytes Sent:   5000   BPS:5000   \n", "s.bin", true, FileResult::Done, 5000, 5000, ""},
    {"rx: ready to receive in.bin\r\nBlocks received: 3\n", "in.bin", true, FileResult::Pending, -1, -1, ""},
    {"Sending: s.bin\nsz: skipped: s.bin\n", "s.bin", true, FileResult::Refused, -1, -1,
     "refused by the receiver"},
    {"sz: cannot open a: b.bin: Permission denied\n", "a: b.bin", false, FileResult::Failed, -1, -1,
     "cannot open it: Permission denied"},
    {"Sending: s.bin\nRetry 0: Got ZCAN\n", "s.bin", true, FileResult::Failed, -1, -1,
     "cancelled by the far end"},
};

TEST(DriverReportsTest, EachKindOfLineReportsItsFile) {
  for (const LineCase& c : LineCases) {
    DriverReports reports;
    TakeReports(reports, c.Lines, 1.0);
    FinishReports(reports, 2.0);
    // Each case starts from a fresh DriverReports, so any extra line that made a second file would
    // show here.
    ASSERT_EQ(reports.Files.size(), 1u) << c.Lines;
    const FileReport& file = reports.Files[0];
    EXPECT_EQ(file.Name, c.Name) << c.Lines;
    EXPECT_EQ(file.Begun, c.Begun) << c.Lines;
    EXPECT_EQ(file.Result, c.Result) << c.Lines;
    EXPECT_EQ(file.Bytes, c.Bytes) << c.Lines;
    EXPECT_EQ(file.Rate, c.Rate) << c.Lines;
    EXPECT_EQ(file.Reason, c.Reason) << c.Lines;
    // The ZCAN row would be dropped as noise by its "Retry " prefix, but TakeLine checks for a
    // cancel first.
    EXPECT_TRUE(reports.Messages.empty()) << c.Lines;
  }
}

// Each of the first five lines matches a noise prefix or mark; the last is trimmed of blanks at
// both ends, and the empty line between the two LFs is skipped.
TEST(DriverReportsTest, NoiseIsDroppedAndOtherLinesAreKeptAsMessages) {
  DriverReports reports;
  TakeReports(
      reports,
      "rz waiting to receive.\rRetry 0: Got TIMEOUT\nTransfer incomplete\nsz: caught signal 15; exiting\n"
      "Ymodem sectors/kbytes sent:  40/ 5k\r  sz: zmodem: disk trouble  \n\n",
      1.0);
  FinishReports(reports, 1.0);
  EXPECT_TRUE(reports.Files.empty());
  EXPECT_FALSE(reports.FarEndCancelled);
  EXPECT_EQ(reports.Messages, std::vector<std::string>{"sz: zmodem: disk trouble"});
}

// Partial carries "Send" across reads; with no line end, only FinishReports ends the line, so the
// file's Started is 2.0 rather than 1.0 or 1.5.
TEST(DriverReportsTest, ALineSplitOverReadsIsOneLine) {
  DriverReports reports;
  TakeReports(reports, "Send", 1.0);
  TakeReports(reports, "ing: a.bin", 1.5);
  FinishReports(reports, 2.0);
  ASSERT_EQ(reports.Files.size(), 1u);
  EXPECT_EQ(reports.Files[0].Name, "a.bin");
  EXPECT_EQ(reports.Files[0].Started, 2.0);
}

}  // namespace
