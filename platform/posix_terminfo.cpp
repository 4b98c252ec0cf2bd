/*
 * Reads the keypad, mouse and size entries of a named terminal type from terminfo, and leaves the
 * current terminfo terminal as it was found. String entries lose their "$<...>" padding delays.
 */
#include "platform/posix_terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace {

std::string StringCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr gives a null pointer for an absent entry and (char*)-1 for a name that is not a
  // string capability; both become "".
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return WithoutPadding(value);
}

int NumberCapability(const char* name) {
  int value = tigetnum(const_cast<char*>(name));
  // Absent (-1) or non-numeric (-2) entries become 0.
  return value > 0 ? value : 0;
}

}  // namespace

std::string WithoutPadding(const std::string& capability) {
  std::string out;
  for (size_t i = 0; i < capability.size(); ++i) {
    size_t close = capability.find('>', i);
    // A "$<" with no later ">" is kept as it stands. For example, "\E[H$<5>" becomes "\E[H".
    if (capability.compare(i, 2, "$<") == 0 && close != std::string::npos) {
      i = close;
      continue;
    }
    out += capability[i];
  }
  return out;
}

bool ReadTerminfoExtras(const char* term, TerminfoExtras& out) {
  if (term == nullptr || *term == '\0') return false;
  TERMINAL* before = cur_term;
  int status = 0;
  // Passing a status pointer makes setupterm return an error instead of printing and exiting. The
  // terminal that was current before is put back on failure too.
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(before);
    return false;
  }
  out.KeypadOn = StringCapability("smkx");
  out.KeypadOff = StringCapability("rmkx");
  out.MouseKey = StringCapability("kmous");
  out.Columns = NumberCapability("cols");
  out.Lines = NumberCapability("lines");
  TERMINAL* mine = set_curterm(before);
  // The entry setupterm loaded is freed once the previous terminal is current again.
  if (mine != before) del_curterm(mine);
  return true;
}
