#include "dsz/dsz_driver_reports.h"

#include <cstdlib>
#include <string_view>

namespace {

// How lrzsz starts the lines DSZ reads, and the marks inside them.
constexpr std::string_view SendingPrefix = "Sending: ";       // Zmodem, Ymodem: "Sending: NAME"
constexpr std::string_view BatchEndLine = "Sending:";         // the empty name that ends a Ymodem batch
constexpr std::string_view ReceivingPrefix = "Receiving: ";   // "Receiving: NAME"
constexpr std::string_view XmodemSendingPrefix = "Sending ";  // "Sending NAME, N blocks: Give your..."
constexpr std::string_view XmodemNameEnd = ", ";
constexpr std::string_view XmodemBlocksMark = " blocks: ";
constexpr std::string_view XmodemReadyMark = ": ready to receive ";  // "rx: ready to receive NAME"
constexpr std::string_view BytesSentPrefix =
    "Bytes Sent:";  // "Bytes Sent: N/ T BPS:R ETA", "Bytes Sent: N BPS:R"
constexpr std::string_view BytesReceivedPrefix = "Bytes received:";  // "Bytes received: N/ T BPS:R"
constexpr std::string_view BlocksReceivedPrefix = "Blocks received:";
constexpr std::string_view RateLabel = "BPS:";
constexpr std::string_view SkippedMark = "skipped: ";          // "sz: skipped: NAME"
constexpr std::string_view CannotOpenMark = ": cannot open ";  // "sz: cannot open NAME: WHY"
constexpr std::string_view ReasonMark = ": ";
constexpr std::string_view CancelMarks[] = {"ZCAN", "Cancelled", "Canceled", "cancelled"};
// Lines that carry nothing for the summary: those starting so, and those
// holding a mark.
constexpr std::string_view NoisePrefixes[] = {"Retry ", "Transfer complete", "Transfer incomplete",
                                              "Skipped"};
constexpr std::string_view NoiseMarks[] = {" waiting to receive.", "caught signal", "sectors/kbytes"};

// The most lines of other messages kept, and the longest line kept.
constexpr size_t MessageLimit = 200;
constexpr size_t LineLimit = 4096;

bool StartsWith(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}
bool Holds(const std::string& text, std::string_view mark) { return text.find(mark) != std::string::npos; }

// What follows prefix at the start of line; false when line starts otherwise.
bool After(const std::string& line, std::string_view prefix, std::string& rest) {
  if (!StartsWith(line, prefix)) return false;
  rest = line.substr(prefix.size());
  return true;
}

// What follows the first mark in line; false when it holds none.
bool AfterMark(const std::string& line, std::string_view mark, std::string& rest) {
  size_t at = line.find(mark);
  if (at == std::string::npos) return false;
  rest = line.substr(at + mark.size());
  return true;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The whole number at the start of text (after blanks); -1 when none or
// longer than MaxFigureDigits.
long long NumberAt(const std::string& text, size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  long long number = 0;
  size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    if (digits == MaxFigureDigits) return -1;
    number = number * 10 + (text[at] - '0');
  }
  return digits == 0 ? -1 : number;
}

// The number after label in line; -1 when none.
long long NumberAfter(const std::string& line, std::string_view label) {
  size_t at = line.find(label);
  return at == std::string::npos ? -1 : NumberAt(line, at + label.size());
}

FileReport* Current(DriverReports& reports) {
  return reports.Files.empty() ? nullptr : &reports.Files.back();
}

void EndCurrent(DriverReports& reports, double now) {
  FileReport* file = Current(reports);
  if (file != nullptr && file->Result == FileResult::Pending) file->Ended = now;
}

FileReport& StartFile(DriverReports& reports, const std::string& name, bool begun, double now) {
  EndCurrent(reports, now);
  FileReport file;
  file.Name = name;
  file.Begun = begun;
  file.Started = file.Ended = now;
  reports.Files.push_back(file);
  return reports.Files.back();
}

FileReport* Named(DriverReports& reports, const std::string& name) {
  for (FileReport& file : reports.Files)
    if (file.Name == name) return &file;
  return nullptr;
}

// "Bytes Sent: N BPS:R" at the end of a file, "Bytes Sent: N/ T BPS:R ETA"
// on the way; "Bytes received: N/ T BPS:R", the same at the end.
void TakeFigures(DriverReports& reports, const std::string& line, std::string_view label, double now) {
  if (NumberAfter(line, label) < 0) return;  // no figure DSZ can take
  FileReport* file = Current(reports);
  if (file == nullptr) file = &StartFile(reports, "", true, now);
  long long bytes = NumberAfter(line, label);
  size_t slash = line.find('/');
  long long total = slash == std::string::npos ? -1 : NumberAt(line, slash + 1);
  file->Begun = true;
  file->Bytes = bytes;
  file->Ended = now;
  if (file->FirstData < 0) file->FirstData = now;
  if (total >= 0) file->Announced = total;
  if (long long rate = NumberAfter(line, RateLabel); rate >= 0) file->Rate = rate;
  if (file->Result == FileResult::Pending && (total < 0 || total == bytes)) file->Result = FileResult::Done;
}

void FailCurrent(DriverReports& reports, const std::string& reason, double now) {
  FileReport* file = Current(reports);
  if (file == nullptr || file->Result != FileResult::Pending) return;
  file->Result = FileResult::Failed;
  file->Reason = reason;
  file->Ended = now;
}

bool IsFarEndCancel(const std::string& line) {
  for (std::string_view mark : CancelMarks)
    if (Holds(line, mark)) return true;
  return false;
}

bool IsNoise(const std::string& line) {
  for (std::string_view prefix : NoisePrefixes)
    if (StartsWith(line, prefix)) return true;
  for (std::string_view mark : NoiseMarks)
    if (Holds(line, mark)) return true;
  return false;
}

// "Sending NAME, N blocks: ...": the name, up to the last ", " before the
// blocks; false for any other line.
bool XmodemSendName(const std::string& line, std::string& name) {
  size_t blocks = line.find(XmodemBlocksMark);
  if (!StartsWith(line, XmodemSendingPrefix) || blocks == std::string::npos) return false;
  size_t end = line.rfind(XmodemNameEnd, blocks);
  size_t start = XmodemSendingPrefix.size();
  name = end == std::string::npos || end < start ? line.substr(start) : line.substr(start, end - start);
  return true;
}

void Refuse(DriverReports& reports, const std::string& name, double now) {
  FileReport* file = Named(reports, name);
  if (file == nullptr) file = &StartFile(reports, name, true, now);
  file->Result = FileResult::Refused;
  file->Reason = "refused by the receiver";
  file->Ended = now;
}

// "NAME: WHY" after "cannot open ".
void FailToOpen(DriverReports& reports, const std::string& rest, double now) {
  size_t colon = rest.rfind(ReasonMark);
  FileReport& file = StartFile(reports, rest.substr(0, colon), false, now);
  file.Result = FileResult::Failed;
  file.Reason = colon == std::string::npos ? "cannot open it"
                                           : "cannot open it: " + rest.substr(colon + ReasonMark.size());
}

void TakeLine(DriverReports& reports, const std::string& raw, double now) {
  std::string line = Trimmed(raw), rest;
  if (line.empty()) return;
  if (line == BatchEndLine) {
    EndCurrent(reports, now);
  } else if (After(line, SendingPrefix, rest) || After(line, ReceivingPrefix, rest)) {
    StartFile(reports, rest, true, now);
  } else if (XmodemSendName(line, rest) || AfterMark(line, XmodemReadyMark, rest)) {
    StartFile(reports, rest, false, now);
  } else if (StartsWith(line, BytesSentPrefix)) {
    TakeFigures(reports, line, BytesSentPrefix, now);
  } else if (StartsWith(line, BytesReceivedPrefix)) {
    TakeFigures(reports, line, BytesReceivedPrefix, now);
  } else if (StartsWith(line, BlocksReceivedPrefix)) {
    if (FileReport* file = Current(reports)) file->Begun = true;
  } else if (AfterMark(line, SkippedMark, rest)) {
    Refuse(reports, rest, now);
  } else if (AfterMark(line, CannotOpenMark, rest)) {
    FailToOpen(reports, rest, now);
  } else if (IsFarEndCancel(line)) {
    reports.FarEndCancelled = true;
    FailCurrent(reports, "cancelled by the far end", now);
  } else if (!IsNoise(line) && reports.Messages.size() < MessageLimit) {
    reports.Messages.push_back(line);
  }
}

}  // namespace

void TakeReports(DriverReports& reports, const std::string& bytes, double now) {
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      TakeLine(reports, reports.Partial, now);
      reports.Partial.clear();
    } else if (reports.Partial.size() < LineLimit) {
      reports.Partial += c;
    }
  }
}

void FinishReports(DriverReports& reports, double now) {
  TakeLine(reports, reports.Partial, now);
  reports.Partial.clear();
  EndCurrent(reports, now);
}
