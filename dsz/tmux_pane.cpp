/*
 * Drives the tmux program on the pane's server to read, set and put back the options a passthrough
 * send needs, and to learn which terminals show the pane. FindTmuxPane takes the socket and pane
 * from the environment. ReadTmuxPane builds one command line of list-clients and show-options
 * commands, runs it through RunTmux, parses each output line with TakeReadLine, and keeps the
 * result in the TmuxPane. OpenTmuxPassthrough copies Options into Changed before setting the
 * wanted values, and RestoreTmuxPane replays Changed to put them back.
 */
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
  // The loop reads until end of file, which comes once the child's copy of the write end closes,
  // because the parent already closed its own. The loop is skipped when the child did not start,
  // and an interrupted read is retried.
  for (ssize_t count; child.Id >= 0 && (count = read(output[0], bytes, sizeof bytes)) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    out.append(bytes, static_cast<size_t>(count));
  }
  close(output[0]);
  return child.Id < 0 ? -1 : WaitForChild(child.Id);
}

struct WantedOption {
  const char* Scope;
  const char* Name;
  const char* Value;
};
// ReadTmuxPane pushes Options in this order, and OpenTmuxPassthrough pairs Options[i] with
// ForPassthrough[i].Value, so the two must stay in step.
const WantedOption ForPassthrough[] = {{"-p", "allow-passthrough", "on"},
                                       {"", "status-interval", "0"},
                                       {"-w", "automatic-rename", "off"},
                                       {"", "set-titles", "off"}};

// Appends one tmux command to a command line: commands after the first
// follow a ";" word.
void AddCommand(std::vector<std::string>& line, const std::vector<std::string>& command) {
  if (!line.empty()) line.push_back(";");
  line.insert(line.end(), command.begin(), command.end());
}

// "verb [scope] [flags] -t pane option [value]"
std::vector<std::string> OptionCommand(const TmuxPane& pane, const TmuxOption& option, const char* verb,
                                       const std::vector<std::string>& flags) {
  // For example, the pane option with verb set-option and flags {"-q", "-u"} gives: set-option -p
  // -q -u -t %3 allow-passthrough.
  std::vector<std::string> words = {verb};
  if (!option.Scope.empty()) words.push_back(option.Scope);
  words.insert(words.end(), flags.begin(), flags.end());
  words.insert(words.end(), {"-t", pane.Pane, option.Name});
  return words;
}

// Takes "client ID COLUMNS ROWS" and "option value" lines.
void TakeReadLine(TmuxPane& pane, const std::string& line) {
  std::istringstream words(line);
  std::string first;
  words >> first;
  if (first == "client") {
    TmuxClient client;
    if (words >> client.Id >> client.Columns >> client.Rows) pane.Clients.push_back(client);
    return;
  }
  // A first word that names no wanted option changes nothing. For a match, the rest of the line
  // becomes Value with trailing CR and spaces trimmed, and WasSet records that show-options
  // printed it at that scope.
  for (TmuxOption& option : pane.Options) {
    if (option.Name != first) continue;
    option.WasSet = true;
    std::getline(words >> std::ws, option.Value);
    while (!option.Value.empty() && (option.Value.back() == '\r' || option.Value.back() == ' '))
      option.Value.pop_back();
  }
}

}  // namespace

bool FindTmuxPane(TmuxPane& pane) {
  const char* tmux = std::getenv("TMUX");
  const char* id = std::getenv("TMUX_PANE");
  if (tmux == nullptr || *tmux == '\0') return false;
  std::string value = tmux;
  // For a $TMUX of "S,12,0" the socket is "S"; with no comma the whole value is taken. An unset
  // $TMUX_PANE leaves Pane empty, which ReadTmuxPane then refuses.
  pane.Socket = value.substr(0, value.find(','));
  pane.Pane = id == nullptr ? "" : id;
  return true;
}

bool ReadTmuxPane(TmuxPane& pane) {
  // The pane is read only once: later calls keep the clients and option values of the first read.
  if (pane.Read) return true;
  pane.Clients.clear();
  pane.Options.clear();
  if (pane.Pane.empty()) return false;
  // The clients first: a tmux before 3.3 stops at the option it lacks.
  std::vector<std::string> line;
  AddCommand(
      line, {"list-clients", "-t", pane.Pane, "-F", "client #{client_pid} #{client_width} #{client_height}"});
  for (const WantedOption& wanted : ForPassthrough) {
    pane.Options.push_back({wanted.Scope, wanted.Name, false, ""});
    AddCommand(line, OptionCommand(pane, pane.Options.back(), "show-options", {}));
  }
  std::string out;
  int status = RunTmux(pane, line, out);
  if (status < 0) return false;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) TakeReadLine(pane, text);
  // A non-zero status means some command on the line failed, so the options are not known, though
  // the lines printed before the failure are still parsed.
  pane.OptionsKnown = status == 0;
  pane.Read = true;
  return true;
}

bool TmuxClientUnderMosh(const TmuxPane& pane) {
  for (const TmuxClient& client : pane.Clients)
    for (const std::string& name : AncestorNames(client.Id))
      if (name == "mosh-server") return true;
  return false;
}

long SmallestClientCells(const TmuxPane& pane) {
  long smallest = 0;
  for (const TmuxClient& client : pane.Clients) {
    // The width is widened to long before multiplying. A 0 x 0 client is skipped; clients of 80 x
    // 24 and 120 x 40 give 1920.
    long cells = static_cast<long>(client.Columns) * client.Rows;
    if (cells > 0 && (smallest == 0 || cells < smallest)) smallest = cells;
  }
  return smallest > 0 ? smallest : 80 * 23;
}

bool OpenTmuxPassthrough(TmuxPane& pane) {
  if (!ReadTmuxPane(pane) || !pane.OptionsKnown) return false;
  std::vector<std::string> line;
  for (size_t i = 0; i < pane.Options.size(); ++i) {
    AddCommand(line, OptionCommand(pane, pane.Options[i], "set-option", {}));
    line.push_back(ForPassthrough[i].Value);
  }
  std::string out;
  // Changed is recorded before the set runs, so a failed line puts back every option.
  pane.Changed = pane.Options;
  if (RunTmux(pane, line, out) == 0) return true;
  RestoreTmuxPane(pane);
  return false;
}

void RestoreTmuxPane(TmuxPane& pane) {
  std::vector<std::string> line;
  // Options are walked in the reverse of the set's order. An option that had its own value gets
  // that value again; an inherited one is unset with -u, so the inherited value shows again.
  for (auto option = pane.Changed.rbegin(); option != pane.Changed.rend(); ++option) {
    if (option->WasSet) {
      AddCommand(line, OptionCommand(pane, *option, "set-option", {"-q"}));
      line.push_back(option->Value);
    } else {
      AddCommand(line, OptionCommand(pane, *option, "set-option", {"-q", "-u"}));
    }
  }
  std::string out;
  if (!line.empty()) RunTmux(pane, line, out);
  pane.Changed.clear();
}
