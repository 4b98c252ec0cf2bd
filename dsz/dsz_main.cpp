// DSZ: runs the command lines of Porthaul's default protocol templates
// through lrzsz on this terminal. See dsz_request.h for the command line,
// dsz_line.h for how the terminal reaches lrzsz, dsz_receive.h for how
// downloads keep existing files whole and dsz_summary.h for what DSZ tells
// the user before and after.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsz/dsz_line.h"
#include "dsz/dsz_link.h"
#include "dsz/dsz_route.h"
#include "dsz/dsz_receive.h"
#include "dsz/dsz_summary.h"
#include "dsz/dsz_request.h"
#include "dsz/dsz_say.h"
#include "platform/terminal/terminal_capabilities.h"

namespace fs = std::filesystem;

namespace {

using FilesFound = std::vector<std::pair<std::string, long long>>;

// A wrong option costs one line and where to look; any other usage error
// the usage.
int UsageError(const std::string& message) {
  if (message.rfind(UnknownOption, 0) == 0) {
    Say("DSZ: " + message + "\nTry 'DSZ --help' for more information.\n");
    return 2;
  }
  Say("DSZ: " + message + "\n");
  std::fputs(DszUsage, stderr);
  return 2;
}

// The seconds of a transfer: from the first data of its first file to the
// last of its last, as the driver's figures came (the time before, in the
// far end's menus, and the protocol's closing do not count); 0 without
// figures.
double TransferSeconds(const DriverReports& reports) {
  double first = -1, last = -1;
  for (const FileReport& file : reports.Files) {
    if (file.FirstData < 0) continue;
    if (first < 0 || file.FirstData < first) first = file.FirstData;
    if (file.Ended > last) last = file.Ended;
  }
  return first >= 0 && last > first ? last - first : 0;
}

// What shows that the far end of a command takes part.
FarEndAnswer AnswerOf(const std::string& command) {
  if (ProtocolOf(command) == "Zmodem") return FarEndAnswer::ZmodemHeader;
  return IsSend(DszRequest{command, {}, {}}) ? FarEndAnswer::Request : FarEndAnswer::Block;
}

// How long DSZ waits for a far end that never answers, and for one that
// fell silent once it had answered.
constexpr int AnswerWaitMs = 35000;
constexpr int SilenceMs = 60000;

// The silence limit; the tests shorten it with DSZ_TEST_SILENCE_MS.
int SilenceLimitMs() {
  const char* text = std::getenv("DSZ_TEST_SILENCE_MS");
  if (text == nullptr) return SilenceMs;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= SilenceMs ? static_cast<int>(value) : SilenceMs;
}

bool ReadListFile(const std::string& path, std::string& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// The files of the operands, with every "@list" replaced by its lines.
// Returns an empty text, or the message of the usage error.
std::string ExpandOperands(const DszRequest& request, std::vector<std::string>& files) {
  for (const std::string& operand : request.Operands) {
    std::string list = ListFileOf(operand);
    if (list.empty()) {
      files.push_back(operand);
      continue;
    }
    std::string contents;
    if (!ReadListFile(list, contents))
      return "cannot read the list file " + list + ": " + std::strerror(errno);
    std::vector<std::string> listed = SplitListFile(contents);
    if (listed.empty()) return "the list file " + list + " names no files";
    files.insert(files.end(), listed.begin(), listed.end());
  }
  return "";
}

std::string FullPath(const std::string& path) {
  std::error_code code;
  fs::path full = fs::absolute(path, code);
  if (code) return path;
  std::string text = full.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

long long SizeOf(const std::string& path) {
  std::error_code code;
  auto size = fs::file_size(path, code);
  return code ? 0 : static_cast<long long>(size);
}

std::string LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Opens the log for appending without waiting for anything (a FIFO without
// a reader) and without following a link; -1 with why in error. Anything
// but a regular file is refused.
int OpenLog(const char* log, std::string& error) {
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) error = "it is a symbolic link";
    else if (errno == ENXIO) error = "it is not a regular file";  // a FIFO nobody reads, a socket
    else error = std::strerror(errno);
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "it is not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

// Appends a line a file to the log DSZLOG names, if any. A log that cannot
// be written is a warning.
void WriteLog(Transfer& transfer) {
  const char* log = std::getenv("DSZLOG");
  if (log == nullptr || *log == '\0' || transfer.Files.empty()) return;
  std::string error, lines, when = LocalTimeNow();
  for (const TransferFile& entry : transfer.Files) lines += LogLine(transfer, entry, when);
  int fd = OpenLog(log, error);
  if (fd >= 0 && !WriteAll(fd, lines)) error = std::strerror(errno);
  if (fd >= 0 && close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (!error.empty())
    transfer.Warnings.push_back(std::string("cannot write the log ") + log + " (DSZLOG): " + error);
}

// The summary; the status: the driver's, or that of a held signal.
int Finish(Transfer& transfer, const DriverReports& reports) {
  WriteLog(transfer);
  std::string text;
  for (const std::string& message : ShownMessages(transfer, reports)) text += "DSZ: " + message + "\n";
  Say(text + SummaryText(transfer));
  return HeldSignal() != 0 ? 128 + HeldSignal() : transfer.Status;
}

LineRun RunOf(const DszRequest& request, const std::vector<std::string>& arguments) {
  LineRun run;
  run.Names = DriverNames(request.Command);
  run.Arguments = arguments;
  run.DataFromTerminal = request.Command == "rx" || request.Command == "rb";
  run.Sending = IsSend(request);
  run.Answer = AnswerOf(request.Command);
  run.AnswerWaitMs = AnswerWaitMs;
  run.SilenceMs = SilenceLimitMs();
  run.SuppliesClosing = request.Command == "rz";
  return run;
}

void TakeOutcome(Transfer& transfer, const LineOutcome& outcome, const DriverReports& reports) {
  transfer.Status = outcome.Status;
  transfer.Elapsed = TransferSeconds(reports);
  transfer.Cancelled = outcome.Cancelled;
  transfer.Driver = transfer.Command;
  transfer.SilentSeconds = outcome.Silent ? (SilenceLimitMs() + 999) / 1000 : 0;
  transfer.EndedByDsz = outcome.SignalledByDsz;
}

// Whether the file system of an open directory has no room left: less than
// RoomBytes free (to the user; root may use the reserve), less than a file
// that did not arrive was announced to need, or no free inode.
bool FileSystemFull(int directory, const DriverReports& reports) {
  constexpr unsigned long long RoomBytes = 64 * 1024;
  struct statvfs status;
  if (fstatvfs(directory, &status) != 0) return false;
  unsigned long long free = (geteuid() == 0 ? status.f_bfree : status.f_bavail) * status.f_frsize;
  bool noInodes = status.f_files > 0 && (geteuid() == 0 ? status.f_ffree : status.f_favail) == 0;
  bool tooBig = false;
  for (const FileReport& file : reports.Files)
    tooBig = tooBig || (file.Result != FileResult::Done && file.Announced > 0 &&
                        static_cast<unsigned long long>(file.Announced) > free);
  return free < RoomBytes || tooBig || noInodes;
}

// What ended a receive that did not end well, from what DSZ knows itself:
// the terminal's cancel, its own ending of the driver, the file system. Only
// a break-off nothing else explains, on a pseudo-terminal without escaping,
// may be ssh's escape character.
void ExplainReceiveEnd(const DszRequest& request, const ReceivingDirectory& receiving,
                       const std::string& directory, const DriverReports& reports, Transfer& transfer) {
  if (transfer.Status == 0) return;
  if (FileSystemFull(receiving.Descriptor, reports)) transfer.FullFileSystem = FullPath(directory);
  bool onPseudoTerminal = LinkIsPseudoTerminal();
  bool explained = transfer.Cancelled || transfer.FarEndCancelled || transfer.NoAnswer ||
                   transfer.EndedByDsz || transfer.SilentSeconds > 0 || HeldSignal() != 0 ||
                   !transfer.FullFileSystem.empty();
  transfer.MayBeSshEscape = onPseudoTerminal && !EscapesControls(request, onPseudoTerminal) && !explained;
  transfer.Unescaped = request.Command == "rz" && HasOption(request, "-u");
}

// tmuxCells: the cells of the smallest terminal that shows the pane when
// the output goes out through tmux's passthrough, else 0.
int Send(const DszRequest& request, long tmuxCells) {
  std::vector<std::string> files;
  std::string error = ExpandOperands(request, files);
  if (error.empty() && request.Command == "sx" && files.size() != 1)
    error = "sx sends one file; the list names " + std::to_string(files.size());
  if (!error.empty()) return UsageError(error);
  Transfer transfer;
  transfer.Utf8 = LocaleIsUtf8();
  transfer.Command = request.Command;
  transfer.Protocol = ProtocolOf(request.Command);
  long long total = 0;
  for (const std::string& name : files) {
    TransferFile file;
    file.Name = file.Path = name;
    file.FullPath = FullPath(name);
    file.Bytes = SizeOf(name);
    total += file.Bytes;
    transfer.Files.push_back(file);
  }
  Say(SendAnnouncement(transfer.Protocol, files.size(), total));
  std::fflush(nullptr);
  DriverReports reports;
  LineRun run = RunOf(request, SendArguments(request, files));
  run.ThroughTmux = tmuxCells > 0;
  run.TmuxCells = tmuxCells;
  LineOutcome outcome = RunOnLine(run, reports);
  if (!outcome.Started) return outcome.Status;
  TakeOutcome(transfer, outcome, reports);
  SettleSend(transfer, reports);
  return Finish(transfer, reports);
}

std::vector<Delivered> Described(const std::vector<Delivery>& delivered) {
  std::vector<Delivered> described;
  for (const Delivery& delivery : delivered)
    described.push_back({delivery.Wanted, delivery.Actual, FullPath(delivery.Actual), delivery.Bytes});
  return described;
}

// Runs the driver in the receiving directory and settles the transfer;
// the directory stays open for the caller.
int ReceiveInto(const DszRequest& request, ReceivingDirectory& receiving, const std::string& directory,
                bool utf8) {
  Transfer transfer;
  transfer.Sending = false;
  transfer.Utf8 = utf8;
  transfer.Command = request.Command;
  transfer.Protocol = ProtocolOf(request.Command);
  Say(ReceiveAnnouncement(transfer.Protocol, ShownText(FullPath(directory), utf8)));
  std::fflush(nullptr);
  if (receiving.Name == ResumeDirectoryName)
    for (const auto& [name, bytes] : FilesIn(receiving)) transfer.Resumed += bytes;
  DriverReports reports;
  LineRun run = RunOf(request, ReceiveArguments(request, LinkIsPseudoTerminal()));
  run.WorkingDirectory = receiving.Path;  // named in messages only
  run.Directory = receiving.Descriptor;
  LineOutcome outcome = RunOnLine(run, reports);
  if (!outcome.Started) {
    KeepPartialFiles(receiving, directory);
    return outcome.Status;
  }
  TakeOutcome(transfer, outcome, reports);
  SettleReceive(transfer, reports);
  ExplainReceiveEnd(request, receiving, directory, reports, transfer);
  if (transfer.Status != 0) {
    std::string kept = KeepPartialFiles(receiving, directory);
    if (!kept.empty())
      transfer.Warnings.push_back("the download did not end well; what arrived is kept in " + kept);
    TakeKeptFiles(transfer, kept.empty() ? FilesFound{} : FilesIn(receiving), FullPath(kept));
    return Finish(transfer, reports);
  }
  std::vector<Delivery> delivered;
  std::string error;
  if (!DeliverAll(receiving, directory, delivered, error)) {
    transfer.Warnings.push_back(error);
    transfer.Status = 1;
  }
  TakeDeliveries(transfer, Described(delivered), directory);
  return Finish(transfer, reports);
}

int Receive(const DszRequest& request) {
  std::string directory = ".", name;
  if (request.Command == "rx" && !SplitTargetPath(request.Operands[0], directory, name))
    return UsageError("rx needs the name of a file, not of a directory");
  bool utf8 = LocaleIsUtf8();
  bool resume = request.Command == "rz" && HasOption(request, "-r");
  ReceivingDirectory receiving;
  std::string error, notice;
  if (!OpenReceivingDirectory(directory, resume, receiving, error, notice)) {
    Say("DSZ: " + ShownText(error, utf8) + "\n");
    return 1;
  }
  if (!notice.empty()) Say("DSZ: " + ShownText(notice, utf8) + ".\n");
  int status = ReceiveInto(request, receiving, directory, utf8);
  CloseReceivingDirectory(receiving);
  return status;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  std::vector<std::string> words(arguments + 1, arguments + argumentCount);
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h" || words[0] == "-?")) {
    std::fputs(DszUsage, stdout);
    return 0;
  }
  if (words.size() == 1 && (words[0] == "--version" || words[0] == "-V")) {
    std::fputs("DSZ (Porthaul) " PORTHAUL_VERSION "\n", stdout);
    return 0;
  }
  DszRequest request;
  std::string error = ParseDszWords(words, request);
  if (!error.empty()) return UsageError(error);
  HoldEndingSignals();
  TmuxPane pane;
  LinkRoute route = OpenLink(request.Command, ProtocolOf(request.Command), pane);
  if (route == LinkRoute::Refused) return HeldSignal() != 0 ? 128 + HeldSignal() : 1;
  long tmuxCells = route == LinkRoute::ThroughTmux ? SmallestClientCells(pane) : 0;
  int status = IsSend(request) ? Send(request, tmuxCells) : Receive(request);
  RestoreTmuxPane(pane);
  return status;
}
