// The summary and the log from what lrzsz (run with -vv) wrote on its
// standard error, as recorded from real runs.
#include "dsz/dsz_summary.h"
#include "dsz/dsz_say.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

// Text as a row wide enough for all of it shows it: the marks that keep
// words together are blanks.
std::string Plain(const std::string& text) { return FitToWidth(text, 10000); }

// One write of lrzsz's standard error, fed to the parser with the time it arrived.
struct Chunk {
  // The times within a case only rise, and the last stays below the 2.0 s that FinishReports and
  // Elapsed use.
  double At;          // seconds since the driver started
  std::string Bytes;  // as lrzsz wrote them
};

// One recorded run: what the driver wrote, how it ended, and the summary and DSZLOG lines the code
// under test is expected to make from them.
struct SummaryCase {
  const char* Name;
  std::string Command;
  // Only a send fills this; each name becomes a TransferFile whose FullPath is "/home/" plus the
  // name, so "two/b.bin" logs as /home/two/b.bin while the summary shows "two/b.bin".
  std::vector<std::pair<std::string, long long>> Sent;  // a send's files and sizes
  std::vector<Chunk> Reports;
  // The driver's exit status; the runs that ended on "caught signal 15" use 143, that is 128 + 15.
  int Status;
  // Set with Status 0 in CancelledHereWhileTheDriverEndedWell, where the unfinished file must
  // still read as cancelled rather than sent.
  bool Cancelled;                // Ctrl-X five times here
  // Only a receive fills this; the second field is the name the file was moved to, e.g.
  // "./b.bin.0" when "./b.bin" already existed.
  std::vector<Delivered> Moved;  // a receive's files as DSZ moved them
  std::string Summary;
  // An empty string here means the log lines are not compared at all, not that none are expected.
  std::string Log;  // the DSZLOG lines, stamped "WHEN"
};

// Lets gtest name a failing parameter by its Name instead of dumping its bytes.
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.Name; }

// The end of the hint for a far end that never answered, the command in it
// kept on one row.
std::string Hint(const std::string& protocol) {
  // The text starts with "; " because it continues the "never answered" sentence straight after
  // "(rz)" or "(sx)"; Plain keeps the whole of it on one row.
  return "; over ssh, switch off the escape character (ssh -e none). Also check that no tmux (or GNU screen "
         "without its Zmodem support) sits between your terminal and this machine: it cannot carry " +
         protocol + ".\n";
}

// The rates follow from the bytes and the fixed 2.0 s, e.g. OneFile 5000 / 2.0 = 2500 bytes/s and
// Batch (5120 + 300) / 2.0 = 2710. The per-file log rate is the BPS of that file's last report
// (5000, 2524, 768).
const SummaryCase SummaryCases[] = {
    {"OneFile",
     "sz",
     {{"a.bin", 5000}},
     {{0.5, "Sending: a.bin\n"},
      {1.5,
       "\rBytes Sent:   1024/   5000   BPS:73389    ETA 00:00  \rBytes Sent:   5000   BPS:5000      "
       "                    \n\r\nTransfer complete\n"}},
     0,
     false,
     {},
     "DSZ:   a.bin  5000 bytes  sent\n"
     "DSZ: 1 of 1 file sent, 5000 bytes in 2.0 s, 2500 bytes/s.\n",
     "WHEN send Zmodem 5000 0.0 5000 sent /home/a.bin\n"},
    {"Batch",
     "sb",
     {{"a.bin", 5120}, {"two/b.bin", 300}},
     {{0.2, "Sending: a.bin\n\rYmodem sectors/kbytes sent:   0/ 0k\rYmodem sectors/kbytes sent:  40/ 5k"},
      {1.2, "\rBytes Sent:   5120   BPS:2524                            \nSending: b.bin\n"},
      {1.7,
       "\rYmodem sectors/kbytes sent:   0/ 0k\rBytes Sent:    384   BPS:768       \nSending: \n"
       "\rYmodem sectors/kbytes sent:   0/ 0k\r\nTransfer complete\n"}},
     0,
     false,
     {},
     "DSZ:   a.bin  5120 bytes  sent\n"
     "DSZ:   two/b.bin  300 bytes  sent\n"
     "DSZ: 2 of 2 files sent, 5420 bytes in 2.0 s, 2710 bytes/s.\n",
     "WHEN send Ymodem 5120 0.0 2524 sent /home/a.bin\n"
     "WHEN send Ymodem 300 0.0 768 sent /home/two/b.bin\n"},
    {"AClashRenamed",
     "rz",
     {},
     {{0.4,
       "rz waiting to receive.\r                    \rReceiving: a.bin\n"
       "\rBytes received:    1024/   5000   BPS:92854  ETA 00:00  \rBytes received:    5000/   5000   "
       "BPS:396002                \r\n\r                                \rReceiving: b.bin\n"},
      {0.9, "\rBytes received:     300/    300   BPS:89177                 \r\n\r\nTransfer complete\n"}},
     0,
     false,
     {{"./a.bin", "./a.bin", "/home/a.bin", 5000}, {"./b.bin", "./b.bin.0", "/home/b.bin.0", 300}},
     "DSZ:   a.bin  5000 bytes  received\n"
     "DSZ:   b.bin  300 bytes  received\n"
     "DSZ:     ./b.bin exists; the file received is ./b.bin.0\n"
     "DSZ: 2 files received, 5300 bytes in 2.0 s, 2650 bytes/s.\n",
     "WHEN receive Zmodem 5000 0.0 396002 received /home/a.bin\n"
     "WHEN receive Zmodem 300 0.0 89177 received /home/b.bin.0\n"},
    {"AFileRefusedByTheReceiver",
     "sz",
     {{"a.bin", 5000}, {"b.bin", 300}},
     {{1.0,
       "Sending: a.bin\n\rBytes Sent:   1024/   5000   BPS:17881    ETA 00:00  \rBytes Sent:   5000   "
       "BPS:71693                           \nSending: b.bin\nsz: skipped: b.bin\n\r\nTransfer complete\n"}},
     0,
     false,
     {},
     "DSZ:   a.bin  5000 bytes  sent\n"
     "DSZ:   b.bin  300 bytes  refused by the receiver\n"
     "DSZ: 1 of 2 files sent, 5000 bytes in 2.0 s, 2500 bytes/s.\n",
     "WHEN send Zmodem 5000 0.0 71693 sent /home/a.bin\n"
     "WHEN send Zmodem 300 0.0 0 refused /home/b.bin\n"},
    {"AFileThatCannotBeOpened",
     "sz",
     {{"gone.bin", 0}},
     {{0.1, "sz: cannot open gone.bin: No such file or directory\n\r\nCan't open any requested files.\r\n"}},
     128,
     false,
     {},
     "DSZ:   gone.bin  0 bytes  failed: cannot open it: No such file or directory\n"
     "DSZ: 0 of 1 file sent, 0 bytes in 2.0 s, 0 bytes/s.\n",
     ""},
    {"CancelledByTheFarEnd",
     "sz",
     {{"a.bin", 5000}},
     {{0.3, "Sending: a.bin\nRetry 0: Got ZCAN\ngot ZCAN\r\nTransfer incomplete\n"}},
     128,
     false,
     {},
     "DSZ:   a.bin  5000 bytes  failed: cancelled by the far end\n"
     "DSZ: 0 of 1 file sent, 0 bytes in 2.0 s, 0 bytes/s.\n"
     "DSZ: the far end cancelled the transfer.\n",
     "WHEN send Zmodem 5000 0.0 0 cancelled /home/a.bin\n"},
    {"CancelledHere",
     "sz",
     {{"a.bin", 5000}},
     {{0.3, "Sending: a.bin\n\rBytes Sent:   1024/   5000   BPS:1024    ETA 00:04  "},
      {1.8, "sz: caught signal 15; exiting\n"}},
     143,
     true,
     {},
     "DSZ:   a.bin  5000 bytes  failed: cancelled from this terminal\n"
     "DSZ: 0 of 1 file sent, 0 bytes in 2.0 s, 0 bytes/s.\n"
     "DSZ: cancelled from this terminal (Ctrl-X).\n",
     ""},
    {"NoAnswerToASend",
     "sz",
     {{"a.bin", 5000}},
     {{1.9, "Retry 0: Timeout on pathname\n\r\nTransfer incomplete\n"}},
     128,
     false,
     {},
     "DSZ:   a.bin  5000 bytes  failed: not sent\n"
     "DSZ: 0 of 1 file sent, 0 bytes in 2.0 s, 0 bytes/s.\n"
     "DSZ: the far end never answered. Its terminal must support Zmodem, or start the receiver there by hand (rz)" +
         Hint("Zmodem"),
     "WHEN send Zmodem 5000 0.0 0 failed /home/a.bin\n"},
    {"NoAnswerToAnXmodemSend",
     "sx",
     {{"a.bin", 5000}},
     {{0.0, "Sending a.bin, 39 blocks: Give your local XMODEM receive command now.\r\n"},
      {1.9, "sx: caught signal 15; exiting\n"}},
     143,
     false,
     {},
     "DSZ:   a.bin  5000 bytes  failed: not sent\n"
     "DSZ: 0 of 1 file sent, 0 bytes in 2.0 s, 0 bytes/s.\n"
     "DSZ: the far end never answered. Its terminal must support Xmodem, or start the receiver there by hand (rx)" +
         Hint("Xmodem"),
     ""},
    // Xmodem names the file before the far end answers; a receive nothing
    // came to lists no file.
    {"NoAnswerToAnXmodemReceive",
     "rx",
     {},
     {{0.0, "\nrx: ready to receive in.bin\r\n"}, {1.9, "rx: caught signal 15; exiting\n"}},
     143,
     false,
     {},
     "DSZ: 0 files received, 0 bytes in 2.0 s, 0 bytes/s.\n"
     "DSZ: the far end never answered. Its terminal must support Xmodem, or start the sender there by hand (sx)" +
         Hint("Xmodem"),
     ""},
    // Ctrl-X five times here, yet the driver ended well (it had stopped
    // before the cancel reached it): the file it never finished is no success.
    {"CancelledHereWhileTheDriverEndedWell",
     "sz",
     {{"a.bin", 5000}},
     {{0.3, "Sending: a.bin\n\rBytes Sent:   1024/   5000   BPS:1024    ETA 00:04  "}},
     0,
     true,
     {},
     "DSZ:   a.bin  5000 bytes  failed: cancelled from this terminal\n"
     "DSZ: 0 of 1 file sent, 0 bytes in 2.0 s, 0 bytes/s.\n"
     "DSZ: cancelled from this terminal (Ctrl-X).\n",
     "WHEN send Zmodem 5000 0.0 0 cancelled /home/a.bin\n"},
    {"NoAnswerToAReceive",
     "rz",
     {},
     {{0.1, "rz waiting to receive."},
      {1.9, "Retry 0: Got TIMEOUT\nRetry 0: Got TIMEOUT\nRetry 0: Got TIMEOUT\n"}},
     128,
     false,
     {},
     "DSZ: 0 files received, 0 bytes in 2.0 s, 0 bytes/s.\n"
     "DSZ: the far end never answered. Its terminal must support Zmodem, or start the sender there by hand (sz)" +
         Hint("Zmodem"),
     ""},
};

// Parameterised over SummaryCases; each case is one instance of SaysWhatLrzszReported.
class SummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, SaysWhatLrzszReported) {
  const SummaryCase& c = GetParam();
  DriverReports reports;
  // Chunks are fed in order and one file's reports may span chunks, as in Batch where a.bin's
  // sector count and its "Bytes Sent" line come in different chunks.
  for (const Chunk& chunk : c.Reports) TakeReports(reports, chunk.Bytes, chunk.At);
  // Closes the report stream at 2.0 s, the same figure given to Elapsed below.
  FinishReports(reports, 2.0);
  // Apart from AFileThatCannotBeOpened, every recorded stream must be fully understood as reports,
  // leaving no stray messages.
  EXPECT_TRUE(reports.Messages.empty() || std::string(c.Name) == "AFileThatCannotBeOpened");

  Transfer transfer;
  transfer.Command = c.Command;
  // sz, sb and sx send; rz, rb and rx receive.
  transfer.Sending = c.Command[0] == 's';
  transfer.Protocol = ProtocolOf(c.Command);
  transfer.Status = c.Status;
  transfer.Cancelled = c.Cancelled;
  // Fixed so that every expected summary reads "in 2.0 s" whatever the chunk times were.
  transfer.Elapsed = 2.0;
  for (const auto& [name, bytes] : c.Sent) {
    TransferFile file;
    file.Name = file.Path = name;
    file.FullPath = "/home/" + name;
    file.Bytes = bytes;
    transfer.Files.push_back(file);
  }
  // A send starts from the listed files and settles them from the reports; a receive learns its
  // files from the reports, and then matches what DSZ moved out against them.
  if (transfer.Sending) {
    SettleSend(transfer, reports);
  } else {
    SettleReceive(transfer, reports);
    // "." is the receiving directory, matching the "./" prefix of the Moved paths.
    TakeDeliveries(transfer, c.Moved, ".");
  }
  // Plain joins any rows FitToWidth broke, so the comparison is about the words, not the
  // terminal's width.
  EXPECT_EQ(Plain(SummaryText(transfer)), c.Summary);
  if (!c.Log.empty()) {
    std::string log;
    // One LogLine per file in list order, each stamped "WHEN" in place of the time, so the
    // recorded lines compare exactly.
    for (const TransferFile& file : transfer.Files) log += LogLine(transfer, file, "WHEN");
    EXPECT_EQ(log, c.Log);
  }
}

// The lambda names each instance after its case, e.g.
// Recorded/SummaryTest.SaysWhatLrzszReported/OneFile; each Name is letters only, as gtest needs.
INSTANTIATE_TEST_SUITE_P(Recorded, SummaryTest, testing::ValuesIn(SummaryCases),
                         [](const testing::TestParamInfo<SummaryCase>& p) { return p.param.Name; });

TEST(SummaryTest, OtherMessagesAreKeptToShowAndAWarningClosesTheSummary) {
  DriverReports reports;
  // A driver line that is neither a name nor a progress report sits between the reports of a.bin.
  TakeReports(reports, "Sending: a.bin\nsz: zmodem: disk trouble\n\rBytes Sent:   5000   BPS:5000\n", 1.0);
  FinishReports(reports, 1.0);
  // Kept without its line end, and as the only message.
  EXPECT_EQ(reports.Messages, std::vector<std::string>{"sz: zmodem: disk trouble"});
  Transfer transfer;
  transfer.Protocol = "Zmodem";
  transfer.Elapsed = 1.0;
  TransferFile file;
  file.Name = file.Path = "a.bin";
  file.Bytes = 5000;
  transfer.Files = {file};
  // A warning is printed after the totals, as the last line.
  transfer.Warnings = {"cannot write the log /x/log (DSZLOG)"};
  SettleSend(transfer, reports);
  EXPECT_EQ(Plain(SummaryText(transfer)),
            "DSZ:   a.bin  5000 bytes  sent\n"
            "DSZ: 1 of 1 file sent, 5000 bytes in 1.0 s, 5000 bytes/s.\n"
            "DSZ: cannot write the log /x/log (DSZLOG)\n");
}

// The directory of rx may end in "/" ("DSZ rx /x", "DSZ rx in//x"): the
// file received is still the one moved out, named once.
TEST(SummaryTest, AReceivedFileMeetsItsDeliveryInAnyDirectory) {
  // Each directory with the path the move reports for a.bin in it; "in/" pairs with "in/a.bin",
  // not "in//a.bin", and the match must still find it.
  const std::pair<const char*, const char*> cases[] = {
      {".", "./a.bin"}, {"/", "/a.bin"}, {"in", "in/a.bin"}, {"in/", "in/a.bin"}};
  for (const auto& [directory, path] : cases) {
    Transfer transfer;
    transfer.Sending = false;
    TransferFile file;
    file.Name = "a.bin";
    file.Result = FileResult::Done;
    transfer.Files = {file};
    // Fields in order: the path received, the path it was moved to, the full path and the size.
    TakeDeliveries(transfer, {{path, std::string(path) + ".0", "/full/a.bin.0", 7}}, directory);
    // The delivery completes the file already listed instead of adding a second entry.
    ASSERT_EQ(transfer.Files.size(), 1u) << directory;
    EXPECT_EQ(transfer.Files[0].Renamed, std::string(path) + ".0") << directory;
    EXPECT_EQ(transfer.Files[0].Bytes, 7) << directory;
  }
}

// Counts decide the plural: 2 files and 5300 bytes, but 1 file and 1 byte.
TEST(AnnouncementTest, SaysWhatComesAndHowToCancel) {
  EXPECT_EQ(Plain(SendAnnouncement("Zmodem", 2, 5300)),
            "DSZ: sending 2 files (5300 bytes) with Zmodem; to cancel, press Ctrl-X five times.\n");
  EXPECT_EQ(Plain(SendAnnouncement("Xmodem", 1, 1)),
            "DSZ: sending 1 file (1 byte) with Xmodem; to cancel, press Ctrl-X five times.\n");
  EXPECT_EQ(Plain(ReceiveAnnouncement("Ymodem", "/home/u/in")),
            "DSZ: receiving with Ymodem into /home/u/in; to cancel, press Ctrl-X five times.\n");
}

// Names the far end chose, as the summary shows them: no byte that moves
// the cursor, starts a sequence or sets a title reaches the terminal, and
// outside UTF-8 nothing beyond ASCII.
TEST(ShownTextTest, ControlsAndInvalidBytesShowAsQuestionMarks) {
  struct Case {
    std::string Name, Utf8, Ascii;
  };
  const Case cases[] = {
      {"plain name.txt", "plain name.txt", "plain name.txt"},
      {"\x1b]0;title\x07.txt", "?]0;title?.txt", "?]0;title?.txt"},
      {"\x1b[2Jclear", "?[2Jclear", "?[2Jclear"},
      {"c1\xc2\x9b"
       "31mred",
       "c1?31mred", "c1?31mred"},
      {"a\nDSZ: fake", "a?DSZ: fake", "a?DSZ: fake"},
      {"cr\rback\x7f", "cr?back?", "cr?back?"},
      {"hi\xe9\xff", "hi??", "hi??"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "caf? ??"},
      {"e\xcc\x81", "e\xcc\x81", "e?"},
      {"\xe2\x80\xae"
       "txt.exe",
       "?txt.exe", "?txt.exe"},
  };
  // The name is streamed after a failure so the case can be found, though its control bytes reach
  // the test's output raw.
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.Name, true), c.Utf8) << c.Name;
    EXPECT_EQ(ShownText(c.Name, false), c.Ascii) << c.Name;
  }
}

// Each expected string is the exact line text the log gets for that path.
TEST(LoggedTextTest, EveryByteThatCouldEndOrForgeALineIsEscaped) {
  // Escapes are \x plus two uppercase hex digits; a backslash is doubled, so a logged "\x0A"
  // cannot also be a real backslash followed by text. Valid UTF-8, four-byte sequences included,
  // passes unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/plain name.txt", "/home/u/plain name.txt"},
      {"/in/a\nWHEN receive Zmodem 1 0.0 1 received /x", "/in/a\\x0AWHEN receive Zmodem 1 0.0 1 received /x"},
      {"cr\rx\x1b[2J\x7f", "cr\\x0Dx\\x1B[2J\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"c1\xc2\x9b", "c1\\xC2\\x9B"},
      {"hi\xe9\xff", "hi\\xE9\\xFF"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
  };
  for (const auto& [path, logged] : cases) EXPECT_EQ(LoggedText(path), logged) << path;
}

// lrzsz's report of a name holding CR or LF is cut into lines: the summary
// and the log still have one entry a delivered file, under its real name,
// and the rest of the name is no message.
TEST(SummaryTest, NamesHoldingLineEndsAreOneFileEach) {
  DriverReports reports;
  // lrzsz writes each name after "Receiving: " and ends it with LF, so names holding LF or CR
  // reach the parser as several pieces, some of which look like lrzsz's own lines.
  TakeReports(
      reports,
      "rz waiting to receive.\rReceiving: a\nDSZ: fake line\n\rReceiving: cr\rback\n"
      "\rReceiving: x\nReceiving: forged\n\rReceiving: blank  \n\rReceiving: plain\n\r\nTransfer complete\n",
      1.0);
  FinishReports(reports, 2.0);
  Transfer transfer;
  transfer.Sending = false;
  transfer.Protocol = "Zmodem";
  transfer.Elapsed = 2.0;
  SettleReceive(transfer, reports);
  // The real names, which only the deliveries carry whole; "blank  " keeps its trailing blanks.
  const std::string names[] = {"a\nDSZ: fake line", "cr\rback", "x\nReceiving: forged", "blank  ", "plain"};
  std::vector<Delivered> delivered;
  for (const std::string& name : names) delivered.push_back({"./" + name, "./" + name, "/in/" + name, 10});
  TakeDeliveries(transfer, delivered, ".");
  // No leftover piece of a name, such as "DSZ: fake line", is shown as a message of the driver's.
  EXPECT_EQ(ShownMessages(transfer, reports), std::vector<std::string>{});
  std::string summary = Plain(SummaryText(transfer));
  EXPECT_EQ(summary,
            "DSZ:   a?DSZ: fake line  10 bytes  received\n"
            "DSZ:   cr?back  10 bytes  received\n"
            "DSZ:   x?Receiving: forged  10 bytes  received\n"
            "DSZ:   blank    10 bytes  received\n"
            "DSZ:   plain  10 bytes  received\n"
            "DSZ: 5 files received, 50 bytes in 2.0 s, 25 bytes/s.\n");
  std::string log;
  for (const TransferFile& file : transfer.Files) log += LogLine(transfer, file, "WHEN");
  // Exactly one line per file: 5, because each embedded LF is escaped instead of ending a line.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
  // No field of any log line is written as -1.
  EXPECT_EQ(log.find(" -1 "), std::string::npos) << log;
  EXPECT_NE(log.find(" received /in/a\\x0ADSZ: fake line\n"), std::string::npos) << log;
}

// A message of lrzsz's own keeps its place, shown safely.
TEST(SummaryTest, TheDriversOwnMessagesAreShownSafely) {
  // The driver's own line holds ESC and BEL; it is kept as a message but shown with both replaced.
  DriverReports reports;
  TakeReports(reports, "rz: \x1b]0;odd\x07 trouble\n", 1.0);
  FinishReports(reports, 1.0);
  Transfer transfer;
  // ShownMessages takes the terminal's kind from the Transfer; here it is ASCII only.
  transfer.Utf8 = false;
  EXPECT_EQ(ShownMessages(transfer, reports), std::vector<std::string>{"rz: ?]0;odd? trouble"});
}

}  // namespace

namespace {

// The totals' rate counts the bytes that moved in the data's time: what a
// resumed file held before is left out, and below 0.1 s no rate is given.
TEST(SummaryTest, TheRateLeavesOutResumedBytesAndTooShortATime) {
  struct Case {
    double Elapsed;
    long long Resumed;
    std::string Totals;
  };
  // The rate is (bytes - resumed) / elapsed: 5000 / 2.0 = 2500, and (5000 - 1000) / 2.0 = 2000. At
  // 0.05 s the line names no rate, only "under 0.1 s".
  const Case cases[] = {
      {2.0, 0, "DSZ: 1 file received, 5000 bytes in 2.0 s, 2500 bytes/s.\n"},
      {2.0, 1000, "DSZ: 1 file received, 5000 bytes in 2.0 s, 2000 bytes/s.\n"},
      {0.05, 0, "DSZ: 1 file received, 5000 bytes in under 0.1 s.\n"},
  };
  for (const Case& c : cases) {
    Transfer transfer;
    transfer.Sending = false;
    transfer.Elapsed = c.Elapsed;
    // The resumed bytes are set on the transfer as a whole; the file itself still counts 5000, and
    // the totals still say 5000 bytes.
    transfer.Resumed = c.Resumed;
    TransferFile file;
    file.Name = "a.bin";
    file.Bytes = 5000;
    file.Result = FileResult::Done;
    transfer.Files = {file};
    // Only the totals line is looked for; the file's own line is left unchecked.
    std::string summary = Plain(SummaryText(transfer));
    EXPECT_NE(summary.find(c.Totals), std::string::npos) << summary;
  }
}

}  // namespace
