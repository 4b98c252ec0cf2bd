// Fuzzes DSZ's reading of lrzsz's reports and the summary made of them.
// The input is what the driver wrote on its standard error, fed in pieces
// (a byte 0x01 ends a piece); the same reports are settled as a receive
// whose directory holds two files and as a send of two files. Whatever the
// driver (or a far end through its names) wrote: every figure read stays
// in range, the files listed are exactly those found or sent, and the
// summary holds no control character but its line ends and the marks that
// keep words together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsz/dsz_driver_reports.h"
#include "dsz/dsz_say.h"
#include "dsz/dsz_summary.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr long long LargestFigure = 999999999999999;  // MaxFigureDigits nines

void CheckReports(const DriverReports& reports) {
  for (const FileReport& file : reports.Files) {
    Require(file.Bytes >= -1 && file.Bytes <= LargestFigure);
    Require(file.Rate >= -1 && file.Rate <= LargestFigure);
    Require(file.Announced >= -1 && file.Announced <= LargestFigure);
  }
}

void CheckShown(const std::string& text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    Require(byte >= 0x20 || byte == '\n' || byte == static_cast<unsigned char>(KeepTogether));
    Require(byte != 0x7F);
  }
  std::string said = ShieldedText(FitToWidth(text, 40));
  for (char c : said) Require(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
}

// The summary's own figures are never negative (its names and the driver's
// words are another matter: the far end chose them).
void CheckSummary(const Transfer& transfer) {
  std::string summary = SummaryText(transfer);
  CheckShown(summary);
  size_t totals = summary.rfind("\nDSZ: ", summary.size() - 2);
  std::string last = summary.substr(totals == std::string::npos ? 0 : totals);
  Require(last.find(" -") == std::string::npos);
}

void CheckReceive(const DriverReports& reports, int status) {
  Transfer transfer;
  transfer.Sending = false;
  transfer.Command = "rz";
  transfer.Protocol = "Zmodem";
  transfer.Status = status;
  transfer.Elapsed = 1.5;
  SettleReceive(transfer, reports);
  std::vector<Delivered> found = {
      {"./a.bin", "./a.bin", "/d/a.bin", 10240},
      {"./sub/dir/x.txt", "./sub/dir/x.txt.0", "/d/sub/dir/x.txt.0", LargestFigure}};
  TakeDeliveries(transfer, found, ".");
  Require(transfer.Files.size() == found.size());
  CheckSummary(transfer);
  for (const std::string& message : ShownMessages(transfer, reports)) CheckShown(message);
  for (const TransferFile& file : transfer.Files) {
    std::string line = LogLine(transfer, file, "2026-01-01 00:00:00");
    Require(line.find('\n') == line.size() - 1);
  }
}

void CheckSend(const DriverReports& reports, int status) {
  Transfer transfer;
  transfer.Command = "sz";
  transfer.Protocol = "Zmodem";
  transfer.Status = status;
  transfer.Elapsed = 0.05;
  for (const char* name : {"a.bin", "two/b c.txt"}) {
    TransferFile file;
    file.Name = file.Path = name;
    file.Bytes = 300;
    transfer.Files.push_back(file);
  }
  SettleSend(transfer, reports);
  Require(transfer.Files.size() == 2);
  CheckSummary(transfer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  DriverReports reports;
  double now = 0;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\x01', start);
    if (end == std::string::npos) end = input.size();
    TakeReports(reports, input.substr(start, end - start), now);
    now += 0.25;
    start = end + 1;
  }
  FinishReports(reports, now);
  CheckReports(reports);
  int status = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 3 == 0 ? 0 : 1;
  CheckReceive(reports, status);
  CheckSend(reports, status);
  return 0;
}
