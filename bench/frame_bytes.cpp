// Bytes Porthaul sends for its big frames and a scrolling list move, on a
// few terminal types, beside the cells each step changes; the first frame
// and the first screen of `porthaul UZ` against their goals, with the
// repeat shown and without, and their time at 9600 baud; the time from the
// start to the first frame and the peak memory then, beside nnn's; the
// system calls a key costs in the picker; the Information window's
// wake-ups. The program runs in a pseudo-terminal (80 x 25) shown on an
// emulated terminal (libvterm) that answers the start-up check; a temporary
// directory of 40 files is its current directory.
//
//   frame_bytes [--program PATH] [--wake-seconds N]
//
// The system calls are counted by strace -c attached to the program while
// keys are sent; without strace that figure is left out. With FRAME_DUMP
// set, the bytes of each first screen are written to files named from it
// (FRAME_DUMP-first-0, FRAME_DUMP-UZ-0, ...; 0 the check answered).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/forty_files.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;   // ms: limit of every wait
constexpr int QuietMs = 250;  // the screen stands when nothing came for this long

struct Terminal {
  const char* Term;
  SessionOptions::PositionAnswers Answer;
  const char* Note;
  const char* Lang = "C.UTF-8";
  bool Margins = true;  // the emulated terminal has left and right margins
};

const Terminal Terminals[] = {
    {"xterm-256color", SessionOptions::PositionAnswers::AtOnce, "start-up check shows repeats and margins"},
    {"xterm-256color", SessionOptions::PositionAnswers::AtOnce,
     "a terminal without margins, as tmux and screen: the check shows repeats only", "C.UTF-8", false},
    {"xterm-256color", SessionOptions::PositionAnswers::Never,
     "start-up check unanswered: no repeats, no margins"},
    {"tmux-256color", SessionOptions::PositionAnswers::AtOnce, ""},
    {"linux", SessionOptions::PositionAnswers::AtOnce, ""},
    {"vt220", SessionOptions::PositionAnswers::AtOnce, ""},
    {"vt220", SessionOptions::PositionAnswers::AtOnce, "LANG=C: line drawing in one byte", "C"},
};

std::string MakeDirectory() { return MakeFortyFiles("porthaul-frames-"); }

// Everything a cell shows, for telling changed cells.
std::vector<std::string> Snapshot(const PtySession& session) {
  std::vector<std::string> cells;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      CellLook look = CellAt(session, col, row);
      cells.push_back(look.Text + "/" + std::to_string(look.Foreground) + "/" +
                      std::to_string(look.Background) + (look.Bold ? "b" : "") + (look.Blink ? "k" : "") +
                      (look.Reverse ? "r" : ""));
    }
  }
  return cells;
}

int Changed(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  int changed = 0;
  for (size_t cell = 0; cell < before.size(); ++cell) changed += before[cell] != after[cell];
  return changed;
}

struct Step {
  const char* Name;
  std::vector<std::string> Setup;  // keys before the measured one, not measured
  std::string Key;                 // empty: the first frame
  const char* Goal;
};

const std::string Down = "\x1b[B";
const std::string Up = "\x1b[A";

std::vector<Step> Steps() {
  return {
      {"first frame", {}, "", "<= 1000 with repeats (the start-up check included), <= 5500 without"},
      {"open the picker", {"u"}, "\r", ""},
      {"Down that scrolls", std::vector<std::string>(13, Down), Down, "<= 170 with margins"},
      {"close the picker", {}, "\x1b", ""},
      {"open a form", {"\x1b", "c"}, "\r", ""},
      {"close the form", {}, "\x1b", ""},
  };
}

// Sends a key the way the terminal's keypad mode has it.
void Press(PtySession& session, const std::string& key) {
  if (key == Down) {
    SendKey(session, TerminalKey::Down);
  } else if (key == Up) {
    SendKey(session, TerminalKey::Up);
  } else if (key == "\r") {
    SendKey(session, TerminalKey::Enter);
  } else if (key == "\x1b") {
    SendKey(session, TerminalKey::Escape);
  } else {
    SendBytes(session, key);
  }
  WaitForQuiet(session, QuietMs, Wait);
}

SessionOptions OptionsFor(const std::string& program, const std::string& directory, const char* term,
                          const char* lang = "C.UTF-8") {
  SessionOptions options;
  options.Environment["LANG"] = lang;
  options.Environment["LC_ALL"] = std::nullopt;
  options.Environment["LC_CTYPE"] = std::nullopt;
  options.Program = program;
  options.WorkingDirectory = directory;
  options.Environment["TERM"] = term;
  options.Environment["TZ"] = "UTC";
  return options;
}

void MeasureFrames(const std::string& program, const std::string& directory, const Terminal& terminal) {
  SessionOptions options = OptionsFor(program, directory, terminal.Term, terminal.Lang);
  options.PositionAnswer = terminal.Answer;
  options.Margins = terminal.Margins;
  std::printf("\nTERM=%s%s%s%s\n", terminal.Term, *terminal.Note ? " (" : "", terminal.Note,
              *terminal.Note ? ")" : "");
  std::printf("  %-20s %8s %8s  %s\n", "step", "cells", "bytes", "goal");
  SessionHandle session = StartSession(options);
  std::vector<std::string> blank = Snapshot(*session);
  if (!WaitForText(*session, "Porthaul 6.0", Wait)) {
    std::printf("  the program did not show its first frame\n");
    return;
  }
  WaitForQuiet(*session, QuietMs, Wait);
  for (const Step& step : Steps()) {
    std::vector<std::string> before = blank;
    size_t sent = 0;
    if (!step.Key.empty()) {
      for (const std::string& key : step.Setup) Press(*session, key);
      before = Snapshot(*session);
      sent = RawOutput(*session).size();
      Press(*session, step.Key);
    }
    size_t bytes = RawOutput(*session).size() - sent;
    std::printf("  %-20s %8d %8zu  %s\n", step.Name, Changed(before, Snapshot(*session)), bytes, step.Goal);
  }
  SendSignal(*session, SIGTERM);
  WaitForExit(*session, Wait);
}

// The "calls" of strace -c's total line; -1 when there is none.
long TotalCalls(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  long calls = -1;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() >= 4 && fields.back() == "total") calls = std::atol(fields[3].c_str());
  }
  return calls;
}

// ---- The first frame and `porthaul UZ`, start time and peak memory

constexpr int Baud = 9600;  // 10 bits a byte on the line

// Everything sent from the start until the screen stands showing text.
size_t FirstScreenBytes(const std::string& program, const std::string& directory, const Terminal& terminal,
                        const std::vector<std::string>& arguments, const char* text) {
  SessionOptions options = OptionsFor(program, directory, terminal.Term, terminal.Lang);
  options.PositionAnswer = terminal.Answer;
  options.Margins = terminal.Margins;
  options.Arguments = arguments;
  SessionHandle session = StartSession(options);
  if (!WaitForText(*session, text, Wait)) return 0;
  WaitForQuiet(*session, QuietMs, Wait);
  size_t bytes = RawOutput(*session).size();
  if (const char* dump = std::getenv("FRAME_DUMP")) {
    std::ofstream(std::string(dump) + "-" + (arguments.empty() ? "first" : arguments[0]) + "-" +
                  std::to_string(static_cast<int>(terminal.Answer)))
        << RawOutput(*session);
  }
  SendSignal(*session, SIGTERM);
  WaitForExit(*session, Wait);
  return bytes;
}

void MeasureFirstScreens(const std::string& program, const std::string& directory) {
  struct Screen {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Text;
    size_t GoalWithRepeat;
  } screens[] = {{"first frame", {}, "file-transfer tools", 1000},
                 {"porthaul UZ", {"UZ"}, "Last Tagged:", 2900}};
  std::printf(
      "\nFirst screens, everything sent until the screen stands (the start-up check included); goals with\n"
      "the repeat shown: first frame <= 1000 bytes (<= 1.05 s at %d baud), porthaul UZ <= 2900 bytes:\n",
      Baud);
  std::printf("  %-14s %-58s %7s %9s  %s\n", "screen", "terminal", "bytes", "at 9600", "goal");
  for (const Screen& screen : screens) {
    for (int kind : {0, 2}) {  // the repeat shown; the check unanswered
      const Terminal& terminal = Terminals[kind];
      size_t bytes = FirstScreenBytes(program, directory, terminal, screen.Arguments, screen.Text);
      bool repeat = kind == 0;
      std::string goal = repeat ? "<= " + std::to_string(screen.GoalWithRepeat) +
                                      (bytes <= screen.GoalWithRepeat ? " met" : " NOT met")
                                : "";
      std::printf("  %-14s %-58s %7zu %8.2fs  %s\n", screen.Name, terminal.Note, bytes,
                  static_cast<double>(bytes) * 10 / Baud, goal.c_str());
    }
  }
}

// A process's peak resident memory in kB, -1 when unreadable.
long PeakMemoryKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// nnn's program file, or "" when it is not installed.
std::string NnnProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string directory; std::getline(directories, directory, ':');) {
    std::string candidate = (directory.empty() ? "." : directory) + "/nnn";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct StartFigures {
  double Ms = -1;    // from the start until the first frame shows
  long PeakKb = -1;  // peak resident memory then
};

// One start: the time until text shows and the peak memory at that moment.
StartFigures OneStart(SessionOptions options, const char* text) {
  StartFigures figures;
  auto start = std::chrono::steady_clock::now();
  SessionHandle session = StartSession(options);
  if (!WaitForText(*session, text, Wait)) return figures;
  figures.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  WaitForQuiet(*session, QuietMs, Wait);
  figures.PeakKb = PeakMemoryKb(ProgramProcessId(*session));
  SendSignal(*session, SIGTERM);
  WaitForExit(*session, Wait);
  return figures;
}

// The median of times.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? -1 : times[times.size() / 2];
}

void MeasureStart(const std::string& program, const std::string& directory, int columns, int rows) {
  constexpr int Starts = 21;
  std::printf(
      "\nStart to the first frame on %d x %d (median of %d starts each, porthaul's and nnn's in turn so\n"
      "that both meet the same load; the start-up check answered at once) and peak memory then (VmHWM);\n"
      "goals: no slower than nnn, <= 3.5 MB:\n",
      columns, rows, Starts);
  SessionOptions ours = OptionsFor(program, directory, "xterm-256color");
  ours.Columns = columns;
  ours.Rows = rows;
  std::string nnn = NnnProgram();
  fs::path config = fs::path(directory) / ".nnn-config";
  SessionOptions theirs = OptionsFor(nnn, directory, "xterm-256color");
  theirs.Arguments = {directory};
  theirs.Columns = columns;
  theirs.Rows = rows;
  theirs.Environment["XDG_CONFIG_HOME"] = config.string();
  theirs.Environment["NNN_OPTS"] = std::nullopt;
  if (!nnn.empty()) fs::create_directories(config);
  std::vector<double> ourTimes, theirTimes, ratios;
  long ourPeak = -1, theirPeak = -1;
  for (int at = 0; at < Starts; ++at) {
    StartFigures one = OneStart(ours, "file-transfer tools");
    if (one.Ms < 0) break;
    ourTimes.push_back(one.Ms);
    ourPeak = std::max(ourPeak, one.PeakKb);
    if (nnn.empty()) continue;
    StartFigures other = OneStart(theirs, "1/40");  // its status line: the first of 40 entries
    if (other.Ms <= 0) continue;
    theirTimes.push_back(other.Ms);
    theirPeak = std::max(theirPeak, other.PeakKb);
    ratios.push_back(one.Ms / other.Ms);
  }
  std::printf("  %-10s %8.1f ms %8ld kB\n", "porthaul", Median(ourTimes), ourPeak);
  if (nnn.empty()) {
    std::printf("  nnn is not installed: not measured\n");
    return;
  }
  std::printf("  %-10s %8.1f ms %8ld kB\n", "nnn", Median(theirTimes), theirPeak);
  std::printf("  porthaul's start is %.2f of nnn's (medians); the median of the %zu pairs' ratios %.2f\n",
              Median(ourTimes) / Median(theirTimes), ratios.size(), Median(ratios));
  fs::remove_all(config);
}

void MeasureSystemCalls(const std::string& program, const std::string& directory) {
  constexpr int Keys = 40;
  std::printf("\nSystem calls per key in the picker (Down and Up in turn, %d keys; goal <= 4):\n", Keys);
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    std::printf("  strace is not installed: not measured\n");
    return;
  }
  SessionHandle session = StartSession(OptionsFor(program, directory, "xterm-256color"));
  WaitForText(*session, "Porthaul 6.0", Wait);
  WaitForQuiet(*session, QuietMs, Wait);
  Press(*session, "u");
  Press(*session, "\r");
  std::string counts = fs::temp_directory_path() / ("porthaul-strace-" + std::to_string(getpid()));
  std::string pid = std::to_string(ProgramProcessId(*session));
  pid_t tracer = fork();
  if (tracer == 0) {
    execlp("strace", "strace", "-qq", "-c", "-p", pid.c_str(), "-o", counts.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(500000);  // attached
  for (int key = 0; key < Keys; ++key) {
    SendKey(*session, key % 2 == 0 ? TerminalKey::Down : TerminalKey::Up);
    WaitForQuiet(*session, 100, Wait);
  }
  kill(tracer, SIGINT);
  waitpid(tracer, nullptr, 0);
  long calls = TotalCalls(counts);
  if (calls < 0) {
    std::printf("  strace could not attach: not measured\n");
  } else {
    std::printf("  %ld calls for %d keys: %.2f per key\n", calls, Keys, static_cast<double>(calls) / Keys);
    std::ifstream table(counts);
    for (std::string line; std::getline(table, line);) std::printf("    %s\n", line.c_str());
  }
  fs::remove(counts);
  SendSignal(*session, SIGTERM);
  WaitForExit(*session, Wait);
}

// Voluntary context switches of a process: each sleep it wakes from.
long WakeUps(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  }
  return -1;
}

void MeasureInformationWakeUps(const std::string& program, const std::string& directory, int seconds) {
  SessionOptions options = OptionsFor(program, directory, "xterm-256color");
  options.Arguments = {"i"};
  SessionHandle session = StartSession(options);
  WaitForText(*session, "Free", Wait);
  WaitForQuiet(*session, QuietMs, Wait);
  int pid = ProgramProcessId(*session);
  long before = WakeUps(pid);
  WaitUntil(
      *session, [] { return false; }, seconds * 1000);  // takes in what it draws
  long after = WakeUps(pid);
  std::printf("\nInformation window: %ld wake-ups in %d s: %.3f per second (goal <= 0.05)\n", after - before,
              seconds, static_cast<double>(after - before) / seconds);
  SendSignal(*session, SIGTERM);
  WaitForExit(*session, Wait);
}

}  // namespace

int main(int count, char** words) {
  std::string program = PorthaulBinary();
  int wakeSeconds = 30;
  for (int i = 1; i + 1 < count; i += 2) {
    std::string word = words[i];
    if (word == "--program") program = words[i + 1];
    if (word == "--wake-seconds") wakeSeconds = std::atoi(words[i + 1]);
  }
  std::string directory = MakeDirectory();
  std::printf(
      "Bytes sent per step over a list of 41 entries (40 files and \"..\"); cells: screen cells the\n"
      "step changed. The first frame counts everything sent until the screen stands.\n");
  MeasureFirstScreens(program, directory);
  MeasureStart(program, directory, 80, 25);
  MeasureStart(program, directory, 132, 43);  // a bigger terminal: the image centred, its own moves
  for (const Terminal& terminal : Terminals) MeasureFrames(program, directory, terminal);
  MeasureSystemCalls(program, directory);
  MeasureInformationWakeUps(program, directory, wakeSeconds > 0 ? wakeSeconds : 30);
  fs::remove_all(directory);
  return 0;
}
