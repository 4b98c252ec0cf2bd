/*
 * Turns lrzsz's reports and DSZ's own findings into the outcome of each file of a transfer, then
 * into the lines DSZ shows and logs. For a send, SettleSend matches reports to the files given.
 * For a receive, SettleReceive builds files from the reports, and TakeDeliveries or TakeKeptFiles
 * then replaces them with the files found on disk, each taking the result of its report by name
 * through FilesFound. SettleOutcome must run before SettlePending, which reads the cancel flags it
 * sets; SettleRate comes last. SummaryText and LogLine render the settled Transfer, using
 * ShownText for the terminal and LoggedText for the log.
 */
#include "dsz/dsz_summary.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsz/dsz_request.h"
#include "dsz/dsz_say.h"
#include "platform/terminal/character_classes.h"
#include "platform/terminal/code_page_437.h"

namespace {

const char* const CancelHint = "to cancel, press Ctrl-X five times";
// The command, never broken across rows (dsz_say.h).
const std::string SshWithoutEscape = std::string("ssh") + KeepTogether + "-e" + KeepTogether + "none";

// A count and its word, never broken apart (dsz_say.h).
std::string Plural(long long count, const std::string& word) {
  // For example, Plural(1, "file") gives "1", KeepTogether, "file", and Plural(0, "byte") gives
  // "0", KeepTogether, "bytes".
  return std::to_string(count) + KeepTogether + word + (count == 1 ? "" : "s");
}

// A name or path as the summary shows it: safely, never broken at its
// blanks.
std::string Unbroken(const std::string& text, bool utf8) {
  // Blanks become KeepTogether, so FitToWidth moves a name with blanks whole to the next row
  // rather than breaking it between its words.
  std::string shown = ShownText(text, utf8);
  for (char& c : shown)
    if (c == ' ') c = KeepTogether;
  return shown;
}

// The bytes of a file, and of how many announced when that differs.
std::string SizeText(const TransferFile& file) {
  // A negative Announced means no size was announced. Bytes 500 with Announced 1000 reads "500 of
  // 1000 bytes".
  if (file.Announced < 0 || file.Announced == file.Bytes) return Plural(file.Bytes, "byte");
  return std::to_string(file.Bytes) + KeepTogether + "of" + KeepTogether + Plural(file.Announced, "byte");
}

// Adds without overflowing: the sum stops at the largest figure.
long long Added(long long sum, long long more) {
  // A zero or negative addition is ignored, so the total never falls. With sum at LLONG_MAX - 5
  // and more at 10, the result is LLONG_MAX.
  if (more <= 0) return sum;
  return sum > LLONG_MAX - more ? LLONG_MAX : sum + more;
}

// A figure and its unit, never broken apart (dsz_say.h).
std::string Figure(long long count, const std::string& unit) {
  return std::to_string(count) + KeepTogether + unit;
}

// The driver's status in words.
std::string DriverStatusText(const Transfer& transfer) {
  int status = transfer.Status;
  std::string driver = transfer.Driver;
  // A status from 129 to 192 is read as 128 plus a signal number, so 137 gives signal 9.
  // EndedByDsz adds who sent it.
  if (status > 128 && status < 128 + 65) {
    const char* name = strsignal(status - 128);
    std::string signal = std::to_string(status - 128) + " (" + (name ? name : "unknown") + ")";
    return driver + " was ended by signal " + signal + (transfer.EndedByDsz ? ", sent by DSZ." : ".");
  }
  if (status == 127) return driver + " could not be started (status 127).";
  return driver + " ended with status " + std::to_string(status) + ": it reports that the transfer failed.";
}

std::string Seconds(double seconds) {
  char text[32];
  // One decimal: 30.04 seconds reads "30.0".
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

long long RateOf(long long bytes, double seconds) {
  // With no elapsed time, the rate is the byte count itself, which keeps a zero or negative time
  // out of the division.
  return seconds > 0 ? static_cast<long long>(static_cast<double>(bytes) / seconds) : bytes;
}

// The shortest time a rate is given for: below it a rate says nothing.
constexpr double ShortestTimed = 0.1;

// " in 30.0 s, 20000 bytes/s" for the data's time and the bytes that moved
// in it (those of a resumed file that were there before left out); " in
// under 0.1 s" without a rate.
std::string TimeAndRate(const Transfer& transfer, long long bytes) {
  if (transfer.Elapsed < ShortestTimed)
    return std::string(" in under") + KeepTogether + "0.1" + KeepTogether + "s";
  // Bytes of resumed files that were already there are taken out. With 20000 bytes, Resumed 5000
  // and Elapsed 3.0, the rate is 5000 bytes/s. When Resumed exceeds the bytes, none count.
  long long moved = bytes > transfer.Resumed ? bytes - transfer.Resumed : 0;
  return " in " + Seconds(transfer.Elapsed) + KeepTogether + "s, " +
         std::to_string(RateOf(moved, transfer.Elapsed)) + KeepTogether + "bytes/s";
}

// A file lrzsz left pending: done when the driver ended well, else why not.
void SettlePending(const Transfer& transfer, bool begun, TransferFile& file) {
  // Only a file still Pending is settled. A file lrzsz already gave a result keeps it.
  if (file.Result != FileResult::Pending) return;
  if (transfer.Status == 0 && !transfer.Cancelled) {
    file.Result = FileResult::Done;
    return;
  }
  // The reasons are tried in order: a cancel here, then a cancel by the far end, then a transfer
  // that began, and last a file that never started.
  file.Result = FileResult::Failed;
  if (transfer.Cancelled) file.Reason = "cancelled from this terminal";
  else if (transfer.FarEndCancelled) file.Reason = "cancelled by the far end";
  else if (begun) file.Reason = "the transfer broke off";
  else file.Reason = transfer.Sending ? "not sent" : "not received";
}

// lrzsz's own figure for a file that went through, else the bytes over the
// seconds; none for one that did not.
void SettleRate(TransferFile& file) {
  // A failed or refused file gets rate 0. A done file keeps lrzsz's figure unless it is -1
  // (unknown), in which case it is computed from its bytes and seconds.
  if (file.Result != FileResult::Done) file.Rate = 0;
  else if (file.Rate < 0) file.Rate = RateOf(file.Bytes, file.Seconds);
}

// Not inlined: GCC 12 takes the report for an uninitialized part of file there.
[[gnu::noinline]] void Take(TransferFile& file, const FileReport& report) {
  file.Result = report.Result;
  // The time runs from the first data when the report has it (0 or more), else from the start.
  // Take leaves Name and Bytes to its callers.
  file.Seconds = report.Ended - (report.FirstData >= 0 ? report.FirstData : report.Started);
  file.Rate = report.Rate;
  file.Announced = report.Announced;
  file.Reason = report.Reason;
}

std::string BaseName(const std::string& path) {
  // The part after the last slash: "dir/a.txt" gives "a.txt", and a name with no slash stays
  // whole.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the far end took part in anything.
bool Answered(const DriverReports& reports) {
  // Any report that began, or that holds a result other than Pending, shows that the far end took
  // part. Without one, only a cancel by the far end does.
  for (const FileReport& file : reports.Files)
    if (file.Begun || file.Result != FileResult::Pending) return true;
  return reports.FarEndCancelled;
}

void SettleOutcome(Transfer& transfer, const DriverReports& reports) {
  transfer.FarEndCancelled = reports.FarEndCancelled;
  // No answer is assumed only when the driver failed, no cancel came from this terminal, and the
  // far end took part in nothing.
  transfer.NoAnswer = transfer.Status != 0 && !transfer.Cancelled && !Answered(reports);
}

std::string ResultText(const Transfer& transfer, const TransferFile& file) {
  switch (file.Result) {
    case FileResult::Done:
      // A renamed file adds a second line, indented under the file's name, giving both the path
      // and the new one.
      if (!file.Renamed.empty())
        return "received\nDSZ:     " + Unbroken(file.Path, transfer.Utf8) + " exists; the file received is " +
               Unbroken(file.Renamed, transfer.Utf8);
      return transfer.Sending ? "sent" : "received";
    case FileResult::Refused: return file.Reason.empty() ? "refused" : ShownText(file.Reason, transfer.Utf8);
    // Any other result, Pending included, reads as a failure with its reason.
    default: return "failed: " + ShownText(file.Reason, transfer.Utf8);
  }
}

// The program to start by hand at the far end.
std::string FarProgram(const Transfer& transfer) {
  // Each protocol is paired with its command letter: sending with Zmodem asks for "rz", receiving
  // with Ymodem for "sb". An unknown protocol falls back to rz or sz.
  const char* programs[3][2] = {{"Zmodem", "z"}, {"Ymodem", "b"}, {"Xmodem", "x"}};
  for (const auto& program : programs)
    if (transfer.Protocol == program[0]) return std::string(transfer.Sending ? "r" : "s") + program[1];
  return transfer.Sending ? "rz" : "sz";
}

// How lrzsz's reports name a file: a line ends at CR or LF, and its
// blanks at the end are dropped.
std::string ReportedNameOf(const std::string& name) {
  // "a b \r c" gives "a b". A name of blanks alone gives "", since find_last_not_of returns npos
  // and npos + 1 is 0.
  std::string reported = name.substr(0, name.find_first_of("\r\n"));
  return reported.substr(0, reported.find_last_not_of(' ') + 1);
}

// The parts of a name after its first CR or LF, as lines of lrzsz's
// reports would hold them.
std::vector<std::string> RestOfName(const std::string& name) {
  // "x\ry z \nw" gives {"y z", "w"}. A part that is empty or only blanks, as between "\r" and
  // "\n", is left out.
  std::vector<std::string> parts;
  size_t at = name.find_first_of("\r\n");
  while (at != std::string::npos) {
    size_t end = name.find_first_of("\r\n", at + 1);
    std::string part = name.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos)
      parts.push_back(part.substr(first, part.find_last_not_of(' ') - first + 1));
    at = end;
  }
  return parts;
}

}  // namespace

std::string ShownText(const std::string& text, bool utf8) {
  std::string shown;
  for (const ShownCharacter& character : ShownCharactersOf(text, utf8)) {
    bool ascii = character.Code >= 0x20 && character.Code < 0x7F;
    // Without UTF-8, only printable ASCII that has no Text of its own is shown; everything else
    // becomes one "?".
    if (!utf8) shown += ascii && character.Text.empty() ? static_cast<char>(character.Code) : '?';
    else if (!character.Text.empty()) shown += character.Text;
    else if (ascii) shown += static_cast<char>(character.Code);
    else shown += Cp437Glyph(character.Code);
  }
  return shown;
}

// Characters that are valid, not control characters and not a backslash are copied whole. A
// backslash is doubled. Every other byte is escaped: "a\tb" gives "a\x09b", U+0085 gives
// "\xC2\x85", and a byte the decoder rejects (length 0) is escaped alone.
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
  // The second letter of the command decides: 'z' is Zmodem, 'b' is Ymodem, and any other letter
  // is Xmodem. A command shorter than two characters has no protocol.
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
  // Each report goes to the first file not yet used whose name, path or base name it equals, so
  // two reports of "a.txt" go to two files of that name in order. A report that matches no file is
  // dropped. A file that no report matches stays Pending, with begun false.
  std::vector<bool> used(transfer.Files.size(), false);
  std::vector<bool> begun(transfer.Files.size(), false);
  for (const FileReport& report : reports.Files) {
    for (size_t i = 0; i < transfer.Files.size(); ++i) {
      const TransferFile& file = transfer.Files[i];
      if (used[i] ||
          (report.Name != file.Name && report.Name != file.Path && report.Name != BaseName(file.Name)))
        continue;
      used[i] = true;
      begun[i] = report.Begun;
      Take(transfer.Files[i], report);
      break;
    }
  }
  // This must come before SettlePending, which reads FarEndCancelled.
  SettleOutcome(transfer, reports);
  for (size_t i = 0; i < transfer.Files.size(); ++i) {
    TransferFile& file = transfer.Files[i];
    SettlePending(transfer, begun[i], file);
    SettleRate(file);
  }
}

void SettleReceive(Transfer& transfer, const DriverReports& reports) {
  // The files of a receive come from the reports alone. A report without a name is skipped, and a
  // negative size counts as 0.
  transfer.Files.clear();
  SettleOutcome(transfer, reports);
  for (const FileReport& report : reports.Files) {
    if (report.Name.empty()) continue;
    TransferFile file;
    file.Name = report.Name;
    file.Bytes = report.Bytes < 0 ? 0 : report.Bytes;
    Take(file, report);
    SettlePending(transfer, report.Begun, file);
    // When the far end never answered, a failed report that never began and holds no bytes adds no
    // line to the summary.
    if (file.Result == FileResult::Failed && !report.Begun && file.Bytes == 0 && transfer.NoAnswer) continue;
    SettleRate(file);
    transfer.Files.push_back(file);
  }
}

std::string SummaryText(const Transfer& transfer) {
  std::string text;
  long long done = 0, bytes = 0;
  // Only done files count toward the totals, and their bytes are added with Added, so the total
  // stops at LLONG_MAX instead of overflowing.
  for (const TransferFile& file : transfer.Files) {
    text += "DSZ:   " + Unbroken(file.Name, transfer.Utf8) + "  " + SizeText(file) + "  " +
            ResultText(transfer, file) + "\n";
    if (file.Result == FileResult::Done) {
      ++done;
      bytes = Added(bytes, file.Bytes);
    }
  }
  std::string verb = transfer.Sending ? "sent" : "received";
  // A send reads "2 of 3 files sent", and a receive reads "2 files received".
  std::string count = transfer.Sending ? std::to_string(done) + " of " +
                                             Plural(static_cast<long long>(transfer.Files.size()), "file")
                                       : Plural(done, "file");
  text += "DSZ: " + count + " " + verb + ", " + Plural(bytes, "byte") + TimeAndRate(transfer, bytes) + ".\n";
  // A cancel from this terminal is reported before a cancel by the far end, and only one of the
  // two lines is written.
  if (transfer.Cancelled) text += "DSZ: cancelled from this terminal (Ctrl-X).\n";
  else if (transfer.FarEndCancelled) text += "DSZ: the far end cancelled the transfer.\n";
  if (transfer.NoAnswer)
    text +=
        "DSZ: the far end never answered. Its terminal must support " + transfer.Protocol +
        ", or start the " + (transfer.Sending ? "receiver" : "sender") + " there by hand (" +
        FarProgram(transfer) + "); over ssh, switch off the escape character (" + SshWithoutEscape +
        "). Also check that no tmux (or GNU screen without its Zmodem support) sits between your terminal "
        "and this machine: it cannot carry " +
        transfer.Protocol + ".\n";
  if (transfer.SilentSeconds > 0)
    text += "DSZ: the far end was silent for " + Figure(transfer.SilentSeconds, "s") +
            " in the middle of the transfer: DSZ ended it.\n";
  if (!transfer.FullFileSystem.empty())
    text += "DSZ: the file system of " + ShownText(transfer.FullFileSystem, transfer.Utf8) + " is full.\n";
  if (transfer.MayBeSshEscape)
    text +=
        "DSZ: the transfer broke off on a pseudo-terminal without escaping: if the line runs over ssh, "
        "\"~\" after a line end is ssh's escape character and cuts a transfer short; reconnect with " +
        SshWithoutEscape + (transfer.Unescaped ? ", or receive without -u," : "") + " and try again.\n";
  // The driver's status is given only when it is non-zero and the driver has a name.
  if (transfer.Status != 0 && !transfer.Driver.empty()) text += "DSZ: " + DriverStatusText(transfer) + "\n";
  for (const std::string& warning : transfer.Warnings)
    text += "DSZ: " + ShownText(warning, transfer.Utf8) + "\n";
  return text;
}

std::string LogLine(const Transfer& transfer, const TransferFile& file, const std::string& when) {
  // A file that is neither done nor refused reads "cancelled" when either side cancelled, else
  // "failed".
  const char* result = "failed";
  if (file.Result == FileResult::Done) result = transfer.Sending ? "sent" : "received";
  else if (file.Result == FileResult::Refused) result = "refused";
  else if (transfer.Cancelled || transfer.FarEndCancelled) result = "cancelled";
  // The path logged is FullPath when set, else the new name, else Path. It comes last, so blanks
  // in it leave the fields before it in place.
  std::string path = !file.FullPath.empty() ? file.FullPath : file.Renamed.empty() ? file.Path : file.Renamed;
  return when + " " + (transfer.Sending ? "send" : "receive") + " " + transfer.Protocol + " " +
         std::to_string(file.Bytes) + " " + Seconds(file.Seconds) + " " + std::to_string(file.Rate) + " " +
         result + " " + LoggedText(path) + "\n";
}

namespace {

// The files found, each with what the driver reported of it when it named
// it (the first report of that name not yet taken): the driver's words
// never add a file.
std::vector<TransferFile> FilesFound(const std::vector<TransferFile>& reported,
                                     const std::vector<std::pair<std::string, TransferFile>>& found) {
  // Each file found takes its result, reason, seconds, rate and announced size from the first
  // untaken report of its name, or of that name cut as ReportedNameOf cuts it. It keeps its own
  // name, bytes and paths. A found file with no report keeps what it came with, and a report that
  // names no found file adds nothing.
  std::vector<bool> taken(reported.size(), false);
  std::vector<TransferFile> files;
  for (const auto& [name, what] : found) {
    TransferFile file = what;
    for (size_t i = 0; i < reported.size(); ++i) {
      if (taken[i] || (reported[i].Name != name && reported[i].Name != ReportedNameOf(name))) continue;
      taken[i] = true;
      file.Result = reported[i].Result;
      file.Reason = reported[i].Reason;
      file.Seconds = reported[i].Seconds;
      file.Rate = reported[i].Rate;
      file.Announced = reported[i].Announced;
      break;
    }
    files.push_back(file);
  }
  return files;
}

}  // namespace

void TakeDeliveries(Transfer& transfer, const std::vector<Delivered>& delivered,
                    const std::string& directory) {
  // "./notes.txt" is shown as "notes.txt".
  auto shown = [](const std::string& path) { return path.rfind("./", 0) == 0 ? path.substr(2) : path; };
  // The length of JoinedPath(directory, "") is cut from each wanted path to give the name matched
  // against the reports. A path no longer than that is used whole.
  size_t prefix = JoinedPath(directory, "").size();
  std::vector<std::pair<std::string, TransferFile>> found;
  for (const Delivered& delivery : delivered) {
    TransferFile file;
    file.Name = shown(delivery.Wanted);
    file.Path = delivery.Wanted;
    if (delivery.Actual != delivery.Wanted) file.Renamed = delivery.Actual;
    file.Bytes = delivery.Bytes;
    file.FullPath = delivery.FullPath;
    file.Result = FileResult::Done;
    std::string name = delivery.Wanted.size() > prefix ? delivery.Wanted.substr(prefix) : delivery.Wanted;
    found.emplace_back(name, file);
  }
  transfer.Files = FilesFound(transfer.Files, found);
  for (TransferFile& file : transfer.Files) {
    // A report still Pending counts as done only when the driver ended with status 0. Otherwise it
    // stays Pending, and SettleRate then gives it rate 0.
    if (transfer.Status == 0 && file.Result == FileResult::Pending) file.Result = FileResult::Done;
    SettleRate(file);
  }
}

void TakeKeptFiles(Transfer& transfer, const std::vector<std::pair<std::string, long long>>& found,
                   const std::string& kept) {
  std::vector<std::pair<std::string, TransferFile>> files;
  for (const auto& [name, bytes] : found) {
    TransferFile file;
    file.Name = name;
    file.Bytes = bytes;
    file.FullPath = JoinedPath(kept, name);
    // A kept file is settled as begun before matching, so a file with no report reads as done or
    // broken off, never as "not received".
    SettlePending(transfer, true, file);
    files.emplace_back(name, file);
  }
  transfer.Files = FilesFound(transfer.Files, files);
  for (TransferFile& file : transfer.Files) {
    // The results copied from the reports are then settled the same way.
    SettlePending(transfer, true, file);
    SettleRate(file);
  }
}

std::vector<std::string> ShownMessages(const Transfer& transfer, const DriverReports& reports) {
  std::vector<std::string> rests;
  for (const TransferFile& file : transfer.Files)
    for (const std::string& rest : RestOfName(file.Name)) rests.push_back(rest);
  std::vector<std::string> shown;
  for (const std::string& message : reports.Messages) {
    bool rest = false;
    // A message equal to any part of a file name after its CR or LF is lrzsz's continuation of
    // that name, so it is not shown again.
    for (const std::string& part : rests) rest = rest || part == message;
    if (!rest) shown.push_back(ShownText(message, transfer.Utf8));
  }
  return shown;
}
