// DSZ: runs the command lines of Porthaul's default protocol templates
// through lrzsz on this terminal. See dsz_request.h for the command line,
// dsz_line.h for how the terminal reaches lrzsz and dsz_receive.h for how
// downloads keep existing files whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsz/dsz_line.h"
#include "dsz/dsz_receive.h"
#include "dsz/dsz_request.h"

namespace {

int UsageError(const std::string& message) {
  std::fprintf(stderr, "DSZ: %s\n%s", message.c_str(), DszUsage);
  return 2;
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

int Send(const DszRequest& request) {
  std::vector<std::string> files;
  std::string error = ExpandOperands(request, files);
  if (error.empty() && request.Command == "sx" && files.size() != 1)
    error = "sx sends one file; the list names " + std::to_string(files.size());
  if (!error.empty()) return UsageError(error);
  std::fflush(nullptr);
  return RunOnLine(DriverNames(request.Command), SendArguments(request, files), "");
}

void ReportRenames(const std::vector<Delivery>& delivered) {
  for (const Delivery& delivery : delivered)
    if (delivery.Actual != delivery.Wanted)
      std::fprintf(stderr, "DSZ: %s exists; the file received is %s\n", delivery.Wanted.c_str(),
                   delivery.Actual.c_str());
}

int FinishReceive(int status, const std::string& receiving, const std::string& directory) {
  if (status != 0) {
    std::string kept = KeepPartialFiles(receiving, directory);
    if (!kept.empty())
      std::fprintf(stderr, "DSZ: the download did not end well; what arrived is kept in %s\n", kept.c_str());
    return status;
  }
  std::vector<Delivery> delivered;
  std::string error;
  bool moved = DeliverAll(receiving, directory, delivered, error);
  ReportRenames(delivered);
  if (moved) return 0;
  std::fprintf(stderr, "DSZ: %s\n", error.c_str());
  return 1;
}

int Receive(const DszRequest& request) {
  std::string directory = ".", name;
  if (request.Command == "rx" && !SplitTargetPath(request.Operands[0], directory, name))
    return UsageError("rx needs the name of a file, not of a directory");
  bool resume = request.Command == "rz" && HasOption(request, "-r");
  std::string receiving, error;
  if (!OpenReceivingDirectory(directory, resume, receiving, error)) {
    std::fprintf(stderr, "DSZ: %s\n", error.c_str());
    return 1;
  }
  std::fflush(nullptr);
  int status = RunOnLine(DriverNames(request.Command), ReceiveArguments(request), receiving);
  return FinishReceive(status, receiving, directory);
}

}  // namespace

int main(int argumentCount, char** arguments) {
  std::vector<std::string> words(arguments + 1, arguments + argumentCount);
  DszRequest request;
  std::string error = ParseDszWords(words, request);
  if (!error.empty()) return UsageError(error);
  return IsSend(request) ? Send(request) : Receive(request);
}
