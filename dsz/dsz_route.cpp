#include "dsz/dsz_route.h"

#include <unistd.h>

#include <cstdlib>

#include "dsz/dsz_say.h"
#include "platform/posix/child_process.h"
#include "platform/terminal/transfer_link.h"

namespace {

bool UnderMosh(const TmuxPane* pane) {
  for (const std::string& name : AncestorNames(static_cast<int>(getppid())))
    if (name == "mosh-server") return true;
  return pane != nullptr && TmuxClientUnderMosh(*pane);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

}  // namespace

LinkRoute OpenLink(const std::string& command, const std::string& protocol, TmuxPane& pane) {
  LinkFacts facts;
  facts.InsideTmux = FindTmuxPane(pane);
  if (facts.InsideTmux) ReadTmuxPane(pane);
  if (Variable("TERM_PROGRAM") == "tmux") facts.TmuxVersion = Variable("TERM_PROGRAM_VERSION");
  facts.UnderMosh = UnderMosh(facts.InsideTmux ? &pane : nullptr);
  LinkVerdict verdict = TransferOverLink(facts, command);
  if (verdict == LinkVerdict::Goes && facts.InsideTmux && !OpenTmuxPassthrough(pane))
    verdict = LinkVerdict::TmuxTooOld;
  switch (verdict) {
    case LinkVerdict::Goes: return facts.InsideTmux ? LinkRoute::ThroughTmux : LinkRoute::Direct;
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
  return LinkRoute::Refused;
}
