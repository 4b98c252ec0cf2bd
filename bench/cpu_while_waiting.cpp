// Measures the processor time a program uses while it waits: starts it in a
// pseudo-terminal (80 x 25, TERM=xterm-256color), sends the given keys,
// waits until its screen is still (or shows a text), then lets it wait and
// prints the CPU time it used meanwhile, from /proc/PID/stat.
//
//   cpu_while_waiting [--program PATH] [--keys BYTES] [--wait-text TEXT]
//                     [--seconds N] [--label TEXT] [ARGUMENT...]
//
// BYTES may hold \r, \e, \t, \\ and \xNN. Arguments after the options are
// handed to the program (Porthaul takes its first as keystrokes).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace {

struct BenchOptions {
  std::string Program;
  std::string Keys;
  std::string WaitText;
  int Seconds = 3;
  std::string Label = "cpu while waiting for a key";
  std::vector<std::string> Arguments;
};

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'r') out += '\r';
    else if (next == 'n') out += '\n';
    else if (next == 'e') out += '\x1b';
    else if (next == 't') out += '\t';
    else if (next == 'x' && i + 2 < text.size() + 1) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += next;
  }
  return out;
}

bool ParseOptions(int count, char** words, BenchOptions& options) {
  for (int i = 1; i < count; ++i) {
    std::string word = words[i];
    bool hasValue = i + 1 < count;
    if (word == "--program" && hasValue) options.Program = words[++i];
    else if (word == "--keys" && hasValue) options.Keys = Unescape(words[++i]);
    else if (word == "--wait-text" && hasValue) options.WaitText = words[++i];
    else if (word == "--seconds" && hasValue) options.Seconds = std::atoi(words[++i]);
    else if (word == "--label" && hasValue) options.Label = words[++i];
    else if (word.rfind("--", 0) == 0) return false;
    else options.Arguments.push_back(word);
  }
  return options.Seconds > 0;
}

// User plus system time of a process, in seconds; -1 when unreadable.
double CpuSeconds(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');  // the name may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int number = 3; fields >> field; ++number) {
    if (number == 14) utime = std::stoll(field);
    if (number == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int count, char** words) {
  BenchOptions options;
  if (!ParseOptions(count, words, options)) {
    std::fprintf(stderr,
                 "usage: cpu_while_waiting [--program PATH] [--keys BYTES] [--wait-text TEXT]"
                 " [--seconds N] [--label TEXT] [ARGUMENT...]\n");
    return 2;
  }
  SessionOptions session;
  session.Program = options.Program;
  session.Arguments = options.Arguments;
  SessionHandle running = StartSession(session);
  WaitForQuiet(*running, 500, 10000);
  if (!options.Keys.empty()) SendBytes(*running, options.Keys);
  if (!options.WaitText.empty() && !WaitForText(*running, options.WaitText, 10000)) {
    std::fprintf(stderr, "cpu_while_waiting: \"%s\" did not appear\n", options.WaitText.c_str());
    return 1;
  }
  WaitForQuiet(*running, 500, 10000);
  int pid = ProgramProcessId(*running);
  double before = CpuSeconds(pid);
  WaitUntil(
      *running, [] { return false; }, options.Seconds * 1000);  // takes in what it draws
  double after = CpuSeconds(pid);
  if (before < 0 || after < 0) {
    std::fprintf(stderr, "cpu_while_waiting: the program ended early\n");
    return 1;
  }
  std::printf("%s: %.2f s over %d s\n", options.Label.c_str(), after - before, options.Seconds);
  SendSignal(*running, SIGTERM);
  WaitForExit(*running, 5000);
  return 0;
}
