// Fuzzes DSZ's command line and list files. The input is the words after
// "DSZ", separated by NUL bytes; the same bytes are also read as a list
// file. Any request the parser accepts must make well-formed lrzsz
// arguments, and a list file must split into names that are whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsz/dsz_request.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> WordsOf(const std::string& input) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    words.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  if (input.empty()) words.clear();
  return words;
}

// After "--" every word is a file; before it only the driver's options. A
// send names a lone "-" as "./-" (sz would read standard input).
void CheckArguments(const std::vector<std::string>& arguments, const std::vector<std::string>& files,
                    bool sending) {
  Require(!arguments.empty() && arguments[0] == "-vv");
  size_t end = 0;
  while (end < arguments.size() && arguments[end] != "--") {
    Require(arguments[end].size() == 2 || arguments[end] == "-vv");
    Require(arguments[end][0] == '-');
    ++end;
  }
  if (files.empty()) return;
  Require(end < arguments.size());
  Require(arguments.size() - end - 1 == files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& word = arguments[end + 1 + i];
    Require(word == (sending && files[i] == "-" ? "./-" : files[i]));
  }
}

void CheckRequest(const std::vector<std::string>& words) {
  DszRequest request;
  std::string error = ParseDszWords(words, request);
  if (!error.empty()) return;
  Require(!request.Command.empty());
  for (const std::string& operand : request.Operands) Require(!operand.empty());
  if (IsSend(request)) {
    Require(!request.Operands.empty());
    CheckArguments(SendArguments(request, request.Operands), request.Operands, true);
    return;
  }
  for (bool overSsh : {false, true}) {  // over ssh, the receive asks for every control escaped
    std::vector<std::string> arguments = ReceiveArguments(request, overSsh);
    if (request.Command != "rx") {
      Require(request.Operands.empty());
      CheckArguments(arguments, {}, false);
      continue;
    }
    std::string directory, name;
    if (!SplitTargetPath(request.Operands[0], directory, name)) return;  // DSZ's usage error: not a file
    CheckArguments(arguments, {name}, false);
    Require(name.find('/') == std::string::npos);
  }
}

void CheckListFile(const std::string& contents) {
  size_t total = 0;
  for (const std::string& path : SplitListFile(contents)) {
    Require(!path.empty());
    Require(path.find("\r\n") == std::string::npos);
    total += path.size();
  }
  Require(total <= contents.size());
  std::string operand = "@" + contents;
  Require(ListFileOf(operand) == (contents.empty() ? "" : contents));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  CheckRequest(WordsOf(input));
  CheckListFile(input);
  return 0;
}
