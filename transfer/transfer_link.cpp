/*
 * Decides, before a transfer starts, whether its DSZ template can pass the current link, and shows
 * the refusal on row 25 when it cannot. The program and first word of the template give the DSZ
 * command. The environment and process ancestry give the link facts, and TransferOverLink maps
 * both to a verdict.
 */
#include "transfer/transfer_link.h"

#include <cctype>
#include <sstream>

#include "look/colours.h"
#include "platform/platform.h"
#include "platform/terminal/transfer_link.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "transfer/command_line.h"

namespace {

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The DSZ command a template runs ("sz", "rz", ...); empty when it runs
// another program.
std::string DszCommandOf(const std::string& templateText) {
  // The stream splits on blanks, and only the first two words are read.
  std::istringstream words(templateText);
  std::string program, command;
  words >> program >> command;
  // The path prefix is stripped, so "/usr/libexec/porthaul/dsz rx ^" yields "rx".
  size_t slash = program.rfind('/');
  if (slash != std::string::npos) program.erase(0, slash + 1);
  return LowerCase(program) == "dsz" ? LowerCase(command) : "";
}

LinkFacts FactsHere() {
  LinkFacts facts;
  facts.InsideTmux = !EnvironmentVariable("TMUX").empty();
  // The tmux version is read only when TERM_PROGRAM says tmux; otherwise it stays empty.
  if (EnvironmentVariable("TERM_PROGRAM") == "tmux")
    facts.TmuxVersion = EnvironmentVariable("TERM_PROGRAM_VERSION");
  facts.UnderMosh = StartedUnder("mosh-server");
  return facts;
}

}  // namespace

std::string LinkRefusal(const std::string& templateText) {
  std::string command = DszCommandOf(templateText);
  if (command.empty()) return "";
  switch (TransferOverLink(FactsHere(), command)) {
    case LinkVerdict::Goes: return "";
    case LinkVerdict::MoshCarriesNone:
      return "mosh carries no transfers: connect with ssh for them. Press a key.";
    case LinkVerdict::TmuxNoReceiving:
      return "Downloads cannot pass tmux: run Porthaul outside tmux. Press a key.";
    case LinkVerdict::TmuxOnlyZmodem:
      return "Only Zmodem uploads pass tmux: choose Zmodem, or leave tmux. Press a key.";
    case LinkVerdict::TmuxTooOld:
      return "tmux before 3.3 passes no transfers: run Porthaul outside it. Press a key.";
  }
  return "";
}

bool TransferCanGo(int16_t direction, int16_t protocol) {
  std::string refusal = LinkRefusal(TransferTemplate(direction, protocol));
  if (refusal.empty()) return true;
  ClearLine(25, ColourTable[ColourText], ColourTable[ColourPanel]);
  WriteAt(2, 25, ColourTable[ColourText], ColourTable[ColourPanel], refusal);
  // Any key only ends the message; the false return keeps the transfer from starting.
  ReadKeyCode();
  return false;
}
