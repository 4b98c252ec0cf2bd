#include "dsz/dsz_summary.h"

#include <cstdio>
#include <cstdlib>

#include "dsz/dsz_request.h"
#include "dsz/dsz_say.h"

namespace {

const char* const CancelHint = "to cancel, press Ctrl-X five times";
// The command, never broken across rows (dsz_say.h).
const std::string SshWithoutEscape = std::string("ssh") + KeepTogether + "-e" + KeepTogether + "none";

std::string Plural(long long count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

long long RateOf(long long bytes, double seconds) {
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
  if (transfer.Cancelled) file.Reason = "cancelled from this terminal";
  else if (transfer.FarEndCancelled) file.Reason = "cancelled by the far end";
  else if (begun) file.Reason = "the transfer broke off";
  else file.Reason = transfer.Sending ? "not sent" : "not received";
}

// lrzsz's own figure for a file that went through, else the bytes over the
// seconds; none for one that did not.
void SettleRate(TransferFile& file) {
  if (file.Result != FileResult::Done) file.Rate = 0;
  else if (file.Rate < 0) file.Rate = RateOf(file.Bytes, file.Seconds);
}

void Take(TransferFile& file, const FileReport& report) {
  file.Result = report.Result;
  file.Reason = report.Reason;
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
  transfer.NoAnswer = transfer.Status != 0 && !transfer.Cancelled && !Answered(reports);
}

std::string ResultText(const Transfer& transfer, const TransferFile& file) {
  switch (file.Result) {
    case FileResult::Done:
      if (!file.Renamed.empty()) return "received\nDSZ:     " + file.Path + " exists; the file received is " + file.Renamed;
      return transfer.Sending ? "sent" : "received";
    case FileResult::Refused: return file.Reason.empty() ? "refused" : file.Reason;
    default: return "failed: " + file.Reason;
  }
}

// The program to start by hand at the far end.
std::string FarProgram(const Transfer& transfer) {
  const char* programs[3][2] = {{"Zmodem", "z"}, {"Ymodem", "b"}, {"Xmodem", "x"}};
  for (const auto& program : programs)
    if (transfer.Protocol == program[0]) return std::string(transfer.Sending ? "r" : "s") + program[1];
  return transfer.Sending ? "rz" : "sz";
}

}  // namespace

std::string ProtocolOf(const std::string& command) {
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
  SettleOutcome(transfer, reports);
  for (size_t i = 0; i < transfer.Files.size(); ++i) {
    TransferFile& file = transfer.Files[i];
    SettlePending(transfer, begun[i], file);
    SettleRate(file);
  }
}

void SettleReceive(Transfer& transfer, const DriverReports& reports) {
  transfer.Files.clear();
  SettleOutcome(transfer, reports);
  for (const FileReport& report : reports.Files) {
    if (report.Name.empty()) continue;
    TransferFile file;
    file.Name = report.Name;
    file.Bytes = report.Bytes < 0 ? 0 : report.Bytes;
    Take(file, report);
    SettlePending(transfer, report.Begun, file);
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
  std::string count = transfer.Sending ? std::to_string(done) + " of " + Plural(static_cast<long long>(transfer.Files.size()), "file")
                                       : Plural(done, "file");
  text += "DSZ: " + count + " " + verb + ", " + Plural(bytes, "byte") + " in " + Seconds(transfer.Elapsed) + " s, " +
          std::to_string(RateOf(bytes, transfer.Elapsed)) + " bytes/s.\n";
  if (transfer.Cancelled) text += "DSZ: cancelled from this terminal (Ctrl-X).\n";
  else if (transfer.FarEndCancelled) text += "DSZ: the far end cancelled the transfer.\n";
  if (transfer.NoAnswer)
    text += "DSZ: the far end never answered. Its terminal must support " + transfer.Protocol +
            ", or start the " + (transfer.Sending ? "receiver" : "sender") + " there by hand (" + FarProgram(transfer) +
            "); over ssh, switch off the escape character (" + SshWithoutEscape +
            "). Also check that no tmux (or GNU screen without its Zmodem support) sits between your terminal "
            "and this machine: it cannot carry " + transfer.Protocol + ".\n";
  for (const std::string& warning : transfer.Warnings) text += "DSZ: " + warning + "\n";
  return text;
}

std::string LogLine(const Transfer& transfer, const TransferFile& file, const std::string& when) {
  const char* result = "failed";
  if (file.Result == FileResult::Done) result = transfer.Sending ? "sent" : "received";
  else if (file.Result == FileResult::Refused) result = "refused";
  else if (transfer.Cancelled || transfer.FarEndCancelled) result = "cancelled";
  std::string path = !file.FullPath.empty() ? file.FullPath : file.Renamed.empty() ? file.Path : file.Renamed;
  return when + " " + (transfer.Sending ? "send" : "receive") + " " + transfer.Protocol + " " +
         std::to_string(file.Bytes) + " " + Seconds(file.Seconds) + " " + std::to_string(file.Rate) + " " + result +
         " " + path + "\n";
}

void TakeDeliveries(Transfer& transfer, const std::vector<Delivered>& delivered, const std::string& directory) {
  auto shown = [](const std::string& path) { return path.rfind("./", 0) == 0 ? path.substr(2) : path; };
  auto take = [](TransferFile& file, const Delivered& delivery) {
    if (delivery.Actual != delivery.Wanted) file.Renamed = delivery.Actual;
    file.Bytes = delivery.Bytes;
    file.FullPath = delivery.FullPath;
  };
  for (TransferFile& file : transfer.Files) {
    std::string wanted = JoinedPath(directory, file.Name);
    file.Path = wanted;
    for (const Delivered& delivery : delivered)
      if (delivery.Wanted == wanted) {
        take(file, delivery);
        break;
      }
    file.Name = shown(wanted);
  }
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
