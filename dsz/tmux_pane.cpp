#include "dsz/tmux_pane.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/posix/child_process.h"

namespace {

// Runs tmux on the pane's server; its status (-1: it did not start), what
// it wrote on standard output in out. Its standard error is dropped.
int RunTmux(const TmuxPane& pane, const std::vector<std::string>& arguments, std::string& out) {
  out.clear();
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return -1;
  int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  ChildStart start;
  start.Names = {"tmux"};
  start.Arguments = {"-S", pane.Socket};
  start.Arguments.insert(start.Arguments.end(), arguments.begin(), arguments.end());
  start.Output = output[1];
  start.Errors = quiet;
  start.Input = quiet;
  StartedChild child = StartChild(start);
  close(output[1]);
  if (quiet >= 0) close(quiet);
  char bytes[4096];
  for (ssize_t count; child.Id >= 0 && (count = read(output[0], bytes, sizeof bytes)) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    out.append(bytes, static_cast<size_t>(count));
  }
  close(output[0]);
  return child.Id < 0 ? -1 : WaitForChild(child.Id);
}

std::vector<std::string> Target(const TmuxOption& option, std::vector<std::string> words) {
  if (!option.Scope.empty()) words.insert(words.begin() + 1, option.Scope);
  return words;
}

// Reads the option's own value at its scope; false when tmux does not know
// the option.
bool ReadOption(const TmuxPane& pane, TmuxOption& option) {
  std::string out;
  if (RunTmux(pane, Target(option, {"show-options", "-t", pane.Pane, option.Name}), out) != 0) return false;
  std::string prefix = option.Name + " ";
  option.WasSet = out.rfind(prefix, 0) == 0;
  option.Value = option.WasSet ? out.substr(prefix.size()) : "";
  while (!option.Value.empty() && (option.Value.back() == '\n' || option.Value.back() == '\r'))
    option.Value.pop_back();
  return true;
}

bool SetOption(const TmuxPane& pane, const TmuxOption& option, const std::string& value) {
  std::string out;
  return RunTmux(pane, Target(option, {"set-option", "-t", pane.Pane, option.Name, value}), out) == 0;
}

void PutBack(const TmuxPane& pane, const TmuxOption& option) {
  std::string out;
  if (option.WasSet)
    RunTmux(pane, Target(option, {"set-option", "-q", "-t", pane.Pane, option.Name, option.Value}), out);
  else RunTmux(pane, Target(option, {"set-option", "-q", "-u", "-t", pane.Pane, option.Name}), out);
}

struct WantedOption {
  const char* Scope;
  const char* Name;
  const char* Value;
};
const WantedOption ForPassthrough[] = {{"-p", "allow-passthrough", "on"},
                                       {"", "status-interval", "0"},
                                       {"-w", "automatic-rename", "off"},
                                       {"", "set-titles", "off"}};

}  // namespace

bool FindTmuxPane(TmuxPane& pane) {
  const char* tmux = std::getenv("TMUX");
  const char* id = std::getenv("TMUX_PANE");
  if (tmux == nullptr || *tmux == '\0') return false;
  std::string value = tmux;
  pane.Socket = value.substr(0, value.find(','));
  pane.Pane = id == nullptr ? "" : id;
  return true;
}

bool TmuxClientUnderMosh(const TmuxPane& pane) {
  std::string out;
  if (pane.Pane.empty() || RunTmux(pane, {"list-clients", "-t", pane.Pane, "-F", "#{client_pid}"}, out) != 0)
    return false;
  std::istringstream lines(out);
  for (int id; lines >> id;)
    for (const std::string& name : AncestorNames(id))
      if (name == "mosh-server") return true;
  return false;
}

bool OpenTmuxPassthrough(TmuxPane& pane) {
  if (pane.Pane.empty()) return false;
  for (const WantedOption& wanted : ForPassthrough) {
    TmuxOption option{wanted.Scope, wanted.Name, false, ""};
    if (!ReadOption(pane, option) || !SetOption(pane, option, wanted.Value)) {
      RestoreTmuxPane(pane);
      return false;
    }
    pane.Changed.push_back(option);
  }
  return true;
}

void RestoreTmuxPane(TmuxPane& pane) {
  for (auto option = pane.Changed.rbegin(); option != pane.Changed.rend(); ++option) PutBack(pane, *option);
  pane.Changed.clear();
}
