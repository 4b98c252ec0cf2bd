/*
 * Turns lrzsz's progress output into per-file reports and then into a summary and log lines.
 * TakeReports splits incoming bytes at CR or LF, keeping an unfinished line in reports.Partial.
 * TakeLine sorts each line by its wording into starting a file, figures, refusal, open failure,
 * far-end cancel or a kept message. FinishReports flushes the last line. SettleSend matches
 * reports to the requested files, while SettleReceive rebuilds the list from the reports; both
 * settle still-pending files from the exit status and cancel flags. TakeDeliveries then records
 * where received files landed, which ResultText and LogLine read.
 */
#include "dsz/dsz_report.h"

#include <cstdio>
#include <cstdlib>

#include "dsz/dsz_request.h"

namespace {

// The most lines of other messages kept.
constexpr size_t MessageLimit = 200;

const char* const CancelHint = "to cancel, press Ctrl-X five times";

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

std::string Trimmed(const std::string& text) {
  // Only spaces are stripped, not tabs. A line of nothing but spaces gives "".
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The whole number at the start of text (after blanks); -1 when none.
long long NumberAt(const std::string& text, size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return -1;
  return std::strtoll(text.c_str() + at, nullptr, 10);
}

// The number after label in line; -1 when none.
long long NumberAfter(const std::string& line, const std::string& label) {
  size_t at = line.find(label);
  return at == std::string::npos ? -1 : NumberAt(line, at + label.size());
}

// The current file is always the last one started. It is nullptr before any line has named one.
FileReport* Current(DriverReports& reports) { return reports.Files.empty() ? nullptr : &reports.Files.back(); }

void EndCurrent(DriverReports& reports, double now) {
  FileReport* file = Current(reports);
  // Only a pending file gets its end stamped, so one already settled keeps its own end time.
  if (file != nullptr && file->Result == FileResult::Pending) file->Ended = now;
}

// Ending the previous file first makes its Ended the moment the next one begins. The returned
// reference points into the vector and stays valid only until the next push_back.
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
void TakeFigures(DriverReports& reports, const std::string& line, const std::string& label, double now) {
  FileReport* file = Current(reports);
  // Figures with no file line before them create a nameless report, which SettleReceive later
  // drops.
  if (file == nullptr) file = &StartFile(reports, "", true, now);
  long long bytes = NumberAfter(line, label);
  // total is the number after the first '/' in the line. "Bytes received: 512/ 2048 BPS:300" gives
  // 512 of 2048 and stays pending. "Bytes Sent: 2048 BPS:300" has no slash, so total is -1 and the
  // file is Done.
  size_t slash = line.find('/');
  long long total = slash == std::string::npos ? -1 : NumberAt(line, slash + 1);
  file->Begun = true;
  file->Bytes = bytes;
  file->Ended = now;
  if (long long rate = NumberAfter(line, "BPS:"); rate >= 0) file->Rate = rate;
  // Only a pending file is marked Done, so a failure or refusal already recorded is kept.
  if (file->Result == FileResult::Pending && (total < 0 || total == bytes)) file->Result = FileResult::Done;
}

void FailCurrent(DriverReports& reports, const std::string& reason, double now) {
  FileReport* file = Current(reports);
  // A cancel fails only the current file and only while it is pending.
  if (file == nullptr || file->Result != FileResult::Pending) return;
  file->Result = FileResult::Failed;
  file->Reason = reason;
  file->Ended = now;
}

bool IsFarEndCancel(const std::string& line) {
  return line.find("ZCAN") != std::string::npos || line.find("Cancelled") != std::string::npos ||
         line.find("Canceled") != std::string::npos || line.find("cancelled") != std::string::npos;
}

// Lines that carry nothing for the summary.
bool IsNoise(const std::string& line) {
  return StartsWith(line, "Retry ") || StartsWith(line, "Transfer complete") ||
         StartsWith(line, "Transfer incomplete") || line.find(" waiting to receive.") != std::string::npos ||
         line.find("caught signal") != std::string::npos || line.find("sectors/kbytes") != std::string::npos ||
         StartsWith(line, "Skipped");
}

void TakeLine(DriverReports& reports, const std::string& raw, double now) {
  std::string line = Trimmed(raw);
  if (line.empty()) return;
  // The bare "Sending:" after trimming ends the current file without starting another.
  if (line == "Sending:") {  // the empty name that ends a Ymodem batch
    EndCurrent(reports, now);
  } else if (StartsWith(line, "Sending: ")) {
    std::string name = line.substr(9);
    StartFile(reports, name, true, now);
  } else if (StartsWith(line, "Receiving: ")) {
    StartFile(reports, line.substr(11), true, now);
  } else if (StartsWith(line, "Sending ") && line.find(" blocks: ") != std::string::npos) {
    // The name lies between "Sending " (8 characters) and the last ", " before " blocks: ". For
    // "Sending a.bin, 12 blocks: ..." that is "a.bin". Begun stays false because no block has gone
    // yet.
    StartFile(reports, line.substr(8, line.rfind(", ", line.find(" blocks: ")) - 8), false, now);  // Xmodem
  } else if (size_t at = line.find(": ready to receive "); at != std::string::npos) {
    // 19 is the length of ": ready to receive ".
    StartFile(reports, line.substr(at + 19), false, now);  // Xmodem
  } else if (StartsWith(line, "Bytes Sent:")) {
    TakeFigures(reports, line, "Bytes Sent:", now);
  } else if (StartsWith(line, "Bytes received:")) {
    TakeFigures(reports, line, "Bytes received:", now);
  } else if (StartsWith(line, "Blocks received:")) {
    if (FileReport* file = Current(reports)) file->Begun = true;
  } else if (size_t skipped = line.find("skipped: "); skipped != std::string::npos) {
    // The file is looked up by name so a refusal marks the report already started, and Refused
    // overrides whatever result it had.
    std::string name = line.substr(skipped + 9);
    FileReport* file = Named(reports, name);
    if (file == nullptr) file = &StartFile(reports, name, true, now);
    file->Result = FileResult::Refused;
    file->Reason = "refused by the receiver";
    file->Ended = now;
  } else if (size_t open = line.find(": cannot open "); open != std::string::npos) {
    // 14 is the length of ": cannot open ". The split is at the last ": ", so "rz: cannot open
    // a.txt: Permission denied" gives the name "a.txt" and the reason "cannot open it: Permission
    // denied".
    std::string rest = line.substr(open + 14);
    size_t colon = rest.rfind(": ");
    FileReport& file = StartFile(reports, rest.substr(0, colon), false, now);
    file.Result = FileResult::Failed;
    file.Reason = colon == std::string::npos ? "cannot open it" : "cannot open it: " + rest.substr(colon + 2);
  } else if (IsFarEndCancel(line)) {
    reports.FarEndCancelled = true;
    FailCurrent(reports, "cancelled by the far end", now);
  } else if (!IsNoise(line) && reports.Messages.size() < MessageLimit) {
    reports.Messages.push_back(line);
  }
}

std::string Plural(long long count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

long long RateOf(long long bytes, double seconds) {
  // When seconds is zero or less, the bytes themselves are returned, avoiding a division by zero.
  return seconds > 0 ? static_cast<long long>(static_cast<double>(bytes) / seconds) : bytes;
}

// A file lrzsz left pending: done when the driver ended well, else why not.
void SettlePending(const Transfer& transfer, bool begun, TransferFile& file) {
  if (file.Result != FileResult::Pending) return;
  if (transfer.Status == 0 && !transfer.Cancelled) {
    file.Result = FileResult::Done;
    return;
  }
  file.Result = FileResult::Failed;
  // The reasons go in order of precedence: a local cancel, then a far-end cancel, then a break
  // after data began, then a file never started.
  if (transfer.Cancelled) file.Reason = "cancelled from this terminal";
  else if (transfer.FarEndCancelled) file.Reason = "cancelled by the far end";
  else if (begun) file.Reason = "the transfer broke off";
  else file.Reason = transfer.Sending ? "not sent" : "not received";
}

// lrzsz's own figure for a file that went through, else the bytes over the
// seconds; none for one that did not.
void SettleRate(TransferFile& file) {
  // A file that did not go through gets rate 0. A Done file with no lrzsz figure (negative) gets
  // bytes over seconds.
  if (file.Result != FileResult::Done) file.Rate = 0;
  else if (file.Rate < 0) file.Rate = RateOf(file.Bytes, file.Seconds);
}

void Take(TransferFile& file, const FileReport& report) {
  file.Result = report.Result;
  file.Reason = report.Reason;
  // The seconds run from the line that started the file to its last figures, or to the start of
  // the next file.
  file.Seconds = report.Ended - report.Started;
  file.Rate = report.Rate;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the far end took part in anything.
bool Answered(const DriverReports& reports) {
  for (const FileReport& file : reports.Files)
    if (file.Begun || file.Result != FileResult::Pending) return true;
  return reports.FarEndCancelled;
}

void SettleOutcome(Transfer& transfer, const DriverReports& reports) {
  transfer.FarEndCancelled = reports.FarEndCancelled;
  // NoAnswer holds only when the driver failed, was not cancelled here, and the far end did
  // nothing.
  transfer.NoAnswer = transfer.Status != 0 && !transfer.Cancelled && !Answered(reports);
}

std::string ResultText(const Transfer& transfer, const TransferFile& file) {
  switch (file.Result) {
    case FileResult::Done:
      // The renamed case adds a second, indented summary line naming both paths.
      if (!file.Renamed.empty()) return "received\nDSZ:     " + file.Path + " exists; the file received is " + file.Renamed;
      return transfer.Sending ? "sent" : "received";
    case FileResult::Refused: return file.Reason.empty() ? "refused" : file.Reason;
    default: return "failed: " + file.Reason;
  }
}

// The program to start by hand at the far end.
std::string FarProgram(const Transfer& transfer) {
  // Sending with Ymodem gives "rb" and receiving with Zmodem gives "sz". Any other protocol name
  // falls back to rz or sz.
  const char* programs[3][2] = {{"Zmodem", "z"}, {"Ymodem", "b"}, {"Xmodem", "x"}};
  for (const auto& program : programs)
    if (transfer.Protocol == program[0]) return std::string(transfer.Sending ? "r" : "s") + program[1];
  return transfer.Sending ? "rz" : "sz";
}

}  // namespace

void TakeReports(DriverReports& reports, const std::string& bytes, double now) {
  for (char c : bytes) {
    // CR ends a line too, so progress rewritten in place with CR yields separate lines. A CR LF
    // pair gives an empty line, which TakeLine ignores.
    if (c == '\r' || c == '\n') {
      TakeLine(reports, reports.Partial, now);
      reports.Partial.clear();
    } else if (reports.Partial.size() < 4096) {
      reports.Partial += c;
    }
  }
}

void FinishReports(DriverReports& reports, double now) {
  TakeLine(reports, reports.Partial, now);
  reports.Partial.clear();
  EndCurrent(reports, now);
}

std::string ProtocolOf(const std::string& command) {
  // The protocol comes from the second character: "sz" gives Zmodem, "rb" gives Ymodem, and any
  // other letter gives Xmodem. A command shorter than two characters gives "".
  if (command.size() < 2) return "";
  switch (command[1]) {
    case 'z': return "Zmodem";
    case 'b': return "Ymodem";
    default: return "Xmodem";
  }
}

std::string SendAnnouncement(const std::string& protocol, size_t files, long long bytes) {
  return "DSZ: sending " + Plural(static_cast<long long>(files), "file") + " (" + Plural(bytes, "byte") +
         ") with " + protocol + "; " + CancelHint + ".\n";
}

std::string ReceiveAnnouncement(const std::string& protocol, const std::string& directory) {
  return "DSZ: receiving with " + protocol + " into " + directory + "; " + CancelHint + ".\n";
}

void SettleSend(Transfer& transfer, const DriverReports& reports) {
  // used lets each requested file take at most one report. Each report goes to the first unused
  // file whose name, path or base name matches, so repeated names pair up in order.
  std::vector<bool> used(transfer.Files.size(), false);
  std::vector<bool> begun(transfer.Files.size(), false);
  for (const FileReport& report : reports.Files) {
    for (size_t i = 0; i < transfer.Files.size(); ++i) {
      const TransferFile& file = transfer.Files[i];
      if (used[i] || (report.Name != file.Name && report.Name != file.Path && report.Name != BaseName(file.Name)))
        continue;
      used[i] = true;
      begun[i] = report.Begun;
      Take(transfer.Files[i], report);
      break;
    }
  }
  // Settled before the files, because SettlePending reads FarEndCancelled.
  SettleOutcome(transfer, reports);
  for (size_t i = 0; i < transfer.Files.size(); ++i) {
    TransferFile& file = transfer.Files[i];
    SettlePending(transfer, begun[i], file);
    SettleRate(file);
  }
}

void SettleReceive(Transfer& transfer, const DriverReports& reports) {
  // For a receive, the file list comes wholly from the reports; nameless reports from stray
  // figures are skipped.
  transfer.Files.clear();
  SettleOutcome(transfer, reports);
  for (const FileReport& report : reports.Files) {
    if (report.Name.empty()) continue;
    TransferFile file;
    file.Name = report.Name;
    // A report with no figures has bytes -1, which is shown as 0.
    file.Bytes = report.Bytes < 0 ? 0 : report.Bytes;
    Take(file, report);
    SettlePending(transfer, report.Begun, file);
    // A file that failed before any data, with 0 bytes, while the far end never answered, is left
    // out of the list.
    if (file.Result == FileResult::Failed && !report.Begun && file.Bytes == 0 && transfer.NoAnswer) continue;
    SettleRate(file);
    transfer.Files.push_back(file);
  }
}

std::string SummaryText(const Transfer& transfer) {
  std::string text;
  long long done = 0, bytes = 0;
  for (const TransferFile& file : transfer.Files) {
    text += "DSZ:   " + file.Name + "  " + Plural(file.Bytes, "byte") + "  " + ResultText(transfer, file) + "\n";
    if (file.Result == FileResult::Done) {
      ++done;
      bytes += file.Bytes;
    }
  }
  std::string verb = transfer.Sending ? "sent" : "received";
  // A send reports "N of M files"; a receive, whose total is unknown, reports only "N files".
  std::string count = transfer.Sending ? std::to_string(done) + " of " + Plural(static_cast<long long>(transfer.Files.size()), "file")
                                       : Plural(done, "file");
  text += "DSZ: " + count + " " + verb + ", " + Plural(bytes, "byte") + " in " + Seconds(transfer.Elapsed) + " s, " +
          std::to_string(RateOf(bytes, transfer.Elapsed)) + " bytes/s.\n";
  // A cancel from this terminal is reported in place of a far-end cancel when both are set.
  if (transfer.Cancelled) text += "DSZ: cancelled from this terminal (Ctrl-X).\n";
  else if (transfer.FarEndCancelled) text += "DSZ: the far end cancelled the transfer.\n";
  if (transfer.NoAnswer)
    text += "DSZ: the far end never answered. Its terminal must support " + transfer.Protocol +
            ", or start the " + (transfer.Sending ? "receiver" : "sender") + " there by hand (" + FarProgram(transfer) +
            "); over ssh, switch off the escape character (ssh -e none).\n";
  for (const std::string& warning : transfer.Warnings) text += "DSZ: " + warning + "\n";
  return text;
}

std::string LogLine(const Transfer& transfer, const TransferFile& file, const std::string& when) {
  const char* result = "failed";
  if (file.Result == FileResult::Done) result = transfer.Sending ? "sent" : "received";
  else if (file.Result == FileResult::Refused) result = "refused";
  else if (transfer.Cancelled || transfer.FarEndCancelled) result = "cancelled";
  // The path logged is FullPath when set, else the renamed path, else the wanted path.
  std::string path = !file.FullPath.empty() ? file.FullPath : file.Renamed.empty() ? file.Path : file.Renamed;
  return when + " " + (transfer.Sending ? "send" : "receive") + " " + transfer.Protocol + " " +
         std::to_string(file.Bytes) + " " + Seconds(file.Seconds) + " " + std::to_string(file.Rate) + " " + result +
         " " + path + "\n";
}

void TakeDeliveries(Transfer& transfer, const std::vector<Delivered>& delivered, const std::string& directory) {
  // Only a leading "./" is stripped: "./a.txt" is shown as "a.txt".
  auto shown = [](const std::string& path) { return path.rfind("./", 0) == 0 ? path.substr(2) : path; };
  auto take = [](TransferFile& file, const Delivered& delivery) {
    if (delivery.Actual != delivery.Wanted) file.Renamed = delivery.Actual;
    file.Bytes = delivery.Bytes;
    file.FullPath = delivery.FullPath;
  };
  for (TransferFile& file : transfer.Files) {
    // Path is set to the joined path so that deliveries, and the second loop, can be matched
    // against it.
    std::string wanted = JoinedPath(directory, file.Name);
    file.Path = wanted;
    for (const Delivered& delivery : delivered)
      if (delivery.Wanted == wanted) {
        take(file, delivery);
        break;
      }
    file.Name = shown(wanted);
  }
  // Deliveries no report named, such as files inside a directory moved whole, are added as Done
  // files.
  for (const Delivered& delivery : delivered) {  // any the driver did not name
    bool named = false;
    for (const TransferFile& file : transfer.Files) named = named || file.Path == delivery.Wanted;
    if (named) continue;
    TransferFile file;
    file.Name = shown(delivery.Wanted);
    file.Path = delivery.Wanted;
    file.Result = FileResult::Done;
    take(file, delivery);
    transfer.Files.push_back(file);
  }
}
