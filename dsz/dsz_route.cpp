/*
 * Decides how DSZ reaches the user's terminal before any transfer starts. OpenLink gathers the
 * link's facts: whether DSZ runs in a tmux pane, tmux's version from the environment, and whether
 * mosh-server is among the ancestors of DSZ or of the pane's tmux client. It then asks
 * TransferOverLink for a verdict. A route through tmux also needs the passthrough opened on the
 * pane and a wait until the terminal answers through it. Each refusal prints one line through Say.
 */
#include "dsz/dsz_route.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "dsz/dsz_say.h"
#include "dsz/tmux_passthrough.h"
#include "platform/posix/child_process.h"
#include "platform/terminal/transfer_link.h"

namespace {

// Walks the ancestors of DSZ's parent process; inside tmux the pane's client is checked as well.
bool UnderMosh(const TmuxPane* pane) {
  for (const std::string& name : AncestorNames(static_cast<int>(getppid())))
    if (name == "mosh-server") return true;
  return pane != nullptr && TmuxClientUnderMosh(*pane);
}

// An unset variable reads as empty.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// Ten questions of 100 ms each bound the wait to about one second.
constexpr int StatusQuestions = 10;
constexpr int StatusWaitMs = 100;  // for each answer

// Waits until the terminal answers through tmux's passthrough (see
// TmuxStatusQuestion), asking again while tmux drops the question; after
// the last one the send goes on all the same. The terminal's input is
// read without echo, editing or signals meanwhile, its mode put back
// after.
void AwaitPassthrough() {
  // changed records whether the mode was altered, so the old mode is put back only in that case;
  // input that is not a terminal is read as it is.
  termios found{};
  bool changed = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &found) == 0;
  if (changed) {
    termios quiet = found;
    // Keys arrive one by one without echo, and Ctrl-C, CR translation and Ctrl-S/Ctrl-Q flow
    // control are turned off; VMIN 1 with VTIME 0 lets read return after one byte.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    quiet.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    changed = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  StatusAnswer answer;
  bool answered = false, reading = true;
  for (int asked = 0; asked < StatusQuestions && !answered && reading; ++asked) {
    // A failed write stops the asking, and the send goes on anyway.
    if (write(STDOUT_FILENO, TmuxStatusQuestion, sizeof TmuxStatusQuestion - 1) < 0) break;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StatusWaitMs);
    while (!answered && reading) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd input = {STDIN_FILENO, POLLIN, 0};
      // With no time left, poll is skipped and ready 0 ends the wait for this question; after a
      // signal, poll runs again with the time that remains.
      int ready = left.count() > 0 ? poll(&input, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char keys[256];
      ssize_t count = read(STDIN_FILENO, keys, sizeof keys);
      if (count < 0 && errno == EINTR) continue;
      // End of input or a read error stops all asking. The same answer is passed to each call,
      // across reads and questions.
      reading = count > 0;
      answered = reading && TakeStatusAnswer(answer, keys, static_cast<size_t>(count));
    }
  }
  if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &found);
}

}  // namespace

LinkRoute OpenLink(const std::string& command, const std::string& protocol, TmuxPane& pane) {
  LinkFacts facts;
  facts.InsideTmux = FindTmuxPane(pane);
  if (facts.InsideTmux) ReadTmuxPane(pane);
  if (Variable("TERM_PROGRAM") == "tmux") facts.TmuxVersion = Variable("TERM_PROGRAM_VERSION");
  facts.UnderMosh = UnderMosh(facts.InsideTmux ? &pane : nullptr);
  LinkVerdict verdict = TransferOverLink(facts, command);
  // Even a Goes verdict becomes TmuxTooOld when the pane cannot be opened for passthrough.
  if (verdict == LinkVerdict::Goes && facts.InsideTmux && !OpenTmuxPassthrough(pane))
    verdict = LinkVerdict::TmuxTooOld;
  switch (verdict) {
    case LinkVerdict::Goes:
      if (!facts.InsideTmux) return LinkRoute::Direct;
      AwaitPassthrough();
      return LinkRoute::ThroughTmux;
    case LinkVerdict::MoshCarriesNone:
      Say("DSZ: mosh cannot carry " + protocol + "'s bytes; run Porthaul over ssh, without mosh.\n");
      break;
    case LinkVerdict::TmuxTooOld:
      Say("DSZ: this tmux cannot carry " + protocol +
          "'s control bytes (3.3 or later can send with "
          "Zmodem); run Porthaul outside tmux.\n");
      break;
    case LinkVerdict::TmuxOnlyZmodem:
      Say("DSZ: tmux cannot carry " + protocol +
          "'s control bytes; send with Zmodem, or run Porthaul outside "
          "tmux.\n");
      break;
    case LinkVerdict::TmuxNoReceiving:
      Say("DSZ: tmux cannot carry " + protocol + "'s control bytes; run Porthaul outside tmux.\n");
      break;
  }
  // Every refusing case breaks out of the switch to this line, after its message.
  return LinkRoute::Refused;
}
