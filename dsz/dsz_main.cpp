// DSZ: runs the command lines of Porthaul's default protocol templates
// through lrzsz on this terminal. See dsz_request.h for the command line,
// dsz_line.h for how the terminal reaches lrzsz, dsz_receive.h for how
// downloads keep existing files whole and dsz_summary.h for what DSZ tells
// the user before and after.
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
#include "dsz/dsz_receive.h"
#include "dsz/dsz_summary.h"
#include "dsz/dsz_request.h"

namespace fs = std::filesystem;

namespace {

int UsageError(const std::string& message) {
  std::fprintf(stderr, "DSZ: %s\n%s", message.c_str(), DszUsage);
  return 2;
}

void Say(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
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
    if (!ReadListFile(list, contents)) return "cannot read the list file " + list + ": " + std::strerror(errno);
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

// Appends a line a file to the log DSZLOG names, if any. A log that cannot
// be written is a warning.
void WriteLog(Transfer& transfer) {
  const char* log = std::getenv("DSZLOG");
  if (log == nullptr || *log == '\0' || transfer.Files.empty()) return;
  std::ofstream file(log, std::ios::app | std::ios::binary);
  std::string when = LocalTimeNow();
  for (const TransferFile& entry : transfer.Files) file << LogLine(transfer, entry, when);
  file.flush();
  if (!file) transfer.Warnings.push_back(std::string("cannot write the log ") + log + " (DSZLOG)");
}

int Finish(Transfer& transfer, const DriverReports& reports) {
  WriteLog(transfer);
  std::string text;
  for (const std::string& message : reports.Messages) text += "DSZ: " + message + "\n";
  Say(text + SummaryText(transfer));
  return transfer.Status;
}

LineRun RunOf(const DszRequest& request, const std::vector<std::string>& arguments) {
  LineRun run;
  run.Names = DriverNames(request.Command);
  run.Arguments = arguments;
  run.DataFromTerminal = request.Command == "rx" || request.Command == "rb";
  return run;
}

int Send(const DszRequest& request) {
  std::vector<std::string> files;
  std::string error = ExpandOperands(request, files);
  if (error.empty() && request.Command == "sx" && files.size() != 1)
    error = "sx sends one file; the list names " + std::to_string(files.size());
  if (!error.empty()) return UsageError(error);
  Transfer transfer;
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
  LineOutcome outcome = RunOnLine(RunOf(request, SendArguments(request, files)), reports);
  if (!outcome.Started) return outcome.Status;
  transfer.Status = outcome.Status;
  transfer.Elapsed = outcome.Elapsed;
  transfer.Cancelled = outcome.Cancelled;
  SettleSend(transfer, reports);
  return Finish(transfer, reports);
}

std::vector<Delivered> Described(const std::vector<Delivery>& delivered) {
  std::vector<Delivered> described;
  for (const Delivery& delivery : delivered)
    described.push_back({delivery.Wanted, delivery.Actual, FullPath(delivery.Actual), SizeOf(delivery.Actual)});
  return described;
}

int Receive(const DszRequest& request) {
  std::string directory = ".", name;
  if (request.Command == "rx" && !SplitTargetPath(request.Operands[0], directory, name))
    return UsageError("rx needs the name of a file, not of a directory");
  bool resume = request.Command == "rz" && HasOption(request, "-r");
  std::string receiving, error, notice;
  if (!OpenReceivingDirectory(directory, resume, receiving, error, notice)) {
    std::fprintf(stderr, "DSZ: %s\n", error.c_str());
    return 1;
  }
  if (!notice.empty()) Say("DSZ: " + notice + ".\n");
  Transfer transfer;
  transfer.Sending = false;
  transfer.Command = request.Command;
  transfer.Protocol = ProtocolOf(request.Command);
  Say(ReceiveAnnouncement(transfer.Protocol, FullPath(directory)));
  std::fflush(nullptr);
  DriverReports reports;
  LineRun run = RunOf(request, ReceiveArguments(request));
  run.WorkingDirectory = receiving;
  LineOutcome outcome = RunOnLine(run, reports);
  if (!outcome.Started) {
    KeepPartialFiles(receiving, directory);
    return outcome.Status;
  }
  transfer.Status = outcome.Status;
  transfer.Elapsed = outcome.Elapsed;
  transfer.Cancelled = outcome.Cancelled;
  SettleReceive(transfer, reports);
  if (transfer.Status != 0) {
    std::string kept = KeepPartialFiles(receiving, directory);
    if (!kept.empty()) {
      transfer.Warnings.push_back("the download did not end well; what arrived is kept in " + kept);
      for (TransferFile& file : transfer.Files) file.FullPath = FullPath(kept + "/" + file.Name);
    }
    return Finish(transfer, reports);
  }
  std::vector<Delivery> delivered;
  if (!DeliverAll(receiving, directory, delivered, error)) {
    transfer.Warnings.push_back(error);
    transfer.Status = 1;
  }
  TakeDeliveries(transfer, Described(delivered), directory);
  return Finish(transfer, reports);
}

}  // namespace

int main(int argumentCount, char** arguments) {
  std::vector<std::string> words(arguments + 1, arguments + argumentCount);
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h" || words[0] == "-?")) {
    std::fputs(DszUsage, stdout);
    return 0;
  }
  DszRequest request;
  std::string error = ParseDszWords(words, request);
  if (!error.empty()) return UsageError(error);
  return IsSend(request) ? Send(request) : Receive(request);
}
