#include "dsz/dsz_summary.h"

#include <cstdio>
#include <cstdlib>

#include "dsz/dsz_request.h"
#include "dsz/dsz_say.h"
#include "platform/terminal/character_classes.h"
#include "platform/terminal/code_page_437.h"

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
      if (!file.Renamed.empty())
        return "received\nDSZ:     " + ShownText(file.Path, transfer.Utf8) + " exists; the file received is " +
               ShownText(file.Renamed, transfer.Utf8);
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

// How lrzsz's reports name a file: a line ends at CR or LF, and its
// blanks at the end are dropped.
std::string ReportedNameOf(const std::string& name) {
  std::string reported = name.substr(0, name.find_first_of("\r\n"));
  return reported.substr(0, reported.find_last_not_of(' ') + 1);
}

// The parts of a name after its first CR or LF, as lines of lrzsz's
// reports would hold them.
std::vector<std::string> RestOfName(const std::string& name) {
  std::vector<std::string> parts;
  size_t at = name.find_first_of("\r\n");
  while (at != std::string::npos) {
    size_t end = name.find_first_of("\r\n", at + 1);
    std::string part = name.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) parts.push_back(part.substr(first, part.find_last_not_of(' ') - first + 1));
    at = end;
  }
  return parts;
}

// The delivery of a file lrzsz reported under name, not yet taken.
const Delivered* DeliveryOf(const std::string& name, const std::vector<Delivered>& delivered,
                            const std::vector<bool>& taken, const std::string& directory) {
  std::string wanted = JoinedPath(directory, name);
  size_t prefix = JoinedPath(directory, "").size();
  for (size_t i = 0; i < delivered.size(); ++i)
    if (!taken[i] && delivered[i].Wanted == wanted) return &delivered[i];
  for (size_t i = 0; i < delivered.size(); ++i)
    if (!taken[i] && delivered[i].Wanted.size() > prefix && ReportedNameOf(delivered[i].Wanted.substr(prefix)) == name)
      return &delivered[i];
  return nullptr;
}

}  // namespace

std::string ShownText(const std::string& text, bool utf8) {
  std::string shown;
  for (const ShownCharacter& character : ShownCharactersOf(text, utf8)) {
    bool ascii = character.Code >= 0x20 && character.Code < 0x7F;
    if (!utf8) shown += ascii && character.Text.empty() ? static_cast<char>(character.Code) : '?';
    else if (!character.Text.empty()) shown += character.Text;
    else if (ascii) shown += static_cast<char>(character.Code);
    else shown += Cp437Glyph(character.Code);
  }
  return shown;
}

std::string LoggedText(const std::string& text) {
  std::string logged;
  size_t at = 0;
  while (at < text.size()) {
    char32_t codePoint = 0;
    size_t length = DecodeUtf8Character(text, at, codePoint);
    bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
    if (length != 0 && !control && codePoint != '\\') {
      logged.append(text, at, length);
      at += length;
      continue;
    }
    if (length == 1 && codePoint == '\\') {
      logged += "\\\\";
      at += 1;
      continue;
    }
    for (size_t end = at + (length == 0 ? 1 : length); at < end; ++at) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
      logged += escape;
    }
  }
  return logged;
}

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
    text += "DSZ:   " + ShownText(file.Name, transfer.Utf8) + "  " + Plural(file.Bytes, "byte") + "  " +
            ResultText(transfer, file) + "\n";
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
  if (transfer.BrokeOffOverSsh)
    text += "DSZ: over ssh, \"~\" after a line end is ssh's escape character and cuts a transfer short; reconnect "
            "with " + SshWithoutEscape + (transfer.Unescaped ? ", or receive without -u" : "") + " and try again.\n";
  for (const std::string& warning : transfer.Warnings) text += "DSZ: " + ShownText(warning, transfer.Utf8) + "\n";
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
         " " + LoggedText(path) + "\n";
}

void TakeDeliveries(Transfer& transfer, const std::vector<Delivered>& delivered, const std::string& directory) {
  auto shown = [](const std::string& path) { return path.rfind("./", 0) == 0 ? path.substr(2) : path; };
  auto take = [](TransferFile& file, const Delivered& delivery) {
    if (delivery.Actual != delivery.Wanted) file.Renamed = delivery.Actual;
    file.Bytes = delivery.Bytes;
    file.FullPath = delivery.FullPath;
  };
  std::vector<bool> taken(delivered.size(), false);
  std::vector<TransferFile> files;
  for (TransferFile& file : transfer.Files) {
    const Delivered* delivery = DeliveryOf(file.Name, delivered, taken, directory);
    if (delivery == nullptr && transfer.Status == 0 && file.Result == FileResult::Done &&
        file.Name.find('/') == std::string::npos)
      continue;  // never written: the report came from the rest of another name
    file.Path = delivery == nullptr ? JoinedPath(directory, file.Name) : delivery->Wanted;
    if (delivery != nullptr) {
      taken[static_cast<size_t>(delivery - delivered.data())] = true;
      take(file, *delivery);
    }
    file.Name = shown(file.Path);
    files.push_back(file);
  }
  for (size_t i = 0; i < delivered.size(); ++i) {  // any the driver did not name
    if (taken[i]) continue;
    TransferFile file;
    file.Name = shown(delivered[i].Wanted);
    file.Path = delivered[i].Wanted;
    file.Result = FileResult::Done;
    take(file, delivered[i]);
    SettleRate(file);
    files.push_back(file);
  }
  transfer.Files = files;
}

void TakeKeptFiles(Transfer& transfer, const std::vector<std::pair<std::string, long long>>& found,
                   const std::string& kept) {
  std::vector<bool> taken(found.size(), false);
  for (TransferFile& file : transfer.Files) {
    for (size_t i = 0; i < found.size(); ++i) {
      if (taken[i] || (found[i].first != file.Name && ReportedNameOf(found[i].first) != file.Name)) continue;
      taken[i] = true;
      file.Name = found[i].first;
      file.Bytes = found[i].second;
      break;
    }
    file.FullPath = JoinedPath(kept, file.Name);
  }
}

std::vector<std::string> ShownMessages(const Transfer& transfer, const DriverReports& reports) {
  std::vector<std::string> rests;
  for (const TransferFile& file : transfer.Files)
    for (const std::string& rest : RestOfName(file.Name)) rests.push_back(rest);
  std::vector<std::string> shown;
  for (const std::string& message : reports.Messages) {
    bool rest = false;
    for (const std::string& part : rests) rest = rest || part == message;
    if (!rest) shown.push_back(ShownText(message, transfer.Utf8));
  }
  return shown;
}
