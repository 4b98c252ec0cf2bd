/*
 * Judges whether a DSZ transfer command can cross the link by checking mosh first, then tmux and
 * its version, then the command's direction and protocol.
 */
#include "platform/terminal/transfer_link.h"

#include <cctype>
#include <cstdlib>

bool TmuxHasPassthrough(const std::string& version) {
  size_t digit = version.find_first_of("0123456789");
  if (digit == std::string::npos) return false;
  char* end = nullptr;
  long major = std::strtol(version.c_str() + digit, &end, 10);
  // For "next-3.5" the first digit is at index 5, giving major 3; the parse stops at the dot, and
  // minor 5 follows, so passthrough holds.
  long minor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
  return major > 3 || (major == 3 && minor >= 3);
}

LinkVerdict TransferOverLink(const LinkFacts& facts, const std::string& command) {
  // Mosh is checked before tmux, so mosh around tmux still carries nothing.
  if (facts.UnderMosh) return LinkVerdict::MoshCarriesNone;
  if (!facts.InsideTmux) return LinkVerdict::Goes;
  if (!facts.TmuxVersion.empty() && !TmuxHasPassthrough(facts.TmuxVersion)) return LinkVerdict::TmuxTooOld;
  char first =
      command.empty() ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(command[0])));
  if (first != 's') return LinkVerdict::TmuxNoReceiving;
  bool zmodem = command.size() == 2 && std::tolower(static_cast<unsigned char>(command[1])) == 'z';
  return zmodem ? LinkVerdict::Goes : LinkVerdict::TmuxOnlyZmodem;
}
