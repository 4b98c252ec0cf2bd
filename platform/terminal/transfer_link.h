// Where a transfer can go from this terminal. The protocols need a line
// that carries every byte value both ways; two common links between a
// program and the user's terminal do not:
// - tmux parses what its panes write and what its terminal sends, and ends
//   an escape at the CAN byte every Zmodem header holds. From 3.3 on it can
//   hand a pane's output to the terminal outside unchanged (its
//   allow-passthrough), so a send goes out that way; what the terminal
//   sends comes back as keys, enough for a receiver's answers (hex headers)
//   but not for a sender's data, so nothing can be received. Of the
//   protocols only Zmodem skips the few bytes tmux adds after what it
//   hands through: Xmodem and Ymodem receivers take the end of a file
//   (EOT) only when nothing follows it, and those bytes always do.
// - mosh sends the terminal's screen, not its bytes: nothing goes through.
// GNU screen passes Zmodem through with its own support (zmodem catch and
// pass), so it is no obstacle here.
#pragma once

#include <string>

// What is known about the link.
struct LinkFacts {
  bool InsideTmux = false;  // $TMUX is set
  std::string TmuxVersion;  // $TERM_PROGRAM_VERSION when $TERM_PROGRAM is tmux, e.g. "3.3a"
  bool UnderMosh = false;   // mosh-server holds the terminal (it is among the program's ancestors)
};

enum class LinkVerdict {
  Goes,             // the transfer can go
  MoshCarriesNone,  // mosh between: nothing goes
  TmuxNoReceiving,  // inside tmux: no receive goes
  TmuxOnlyZmodem,   // inside tmux: of the sends only Zmodem goes
  TmuxTooOld,       // inside tmux before 3.3: nothing goes
};

// Whether tmux of this version (as tmux -V or $TERM_PROGRAM_VERSION give
// it: "3.3a", "3.4", "next-3.5") hands a pane's output through unchanged.
bool TmuxHasPassthrough(const std::string& version);

// Whether a DSZ command ("sz", "sb", "sx", "rz", "rb", "rx", in any case)
// can go over the link. An unknown tmux version counts as one that can: the
// tmux in use is asked when the transfer starts.
LinkVerdict TransferOverLink(const LinkFacts& facts, const std::string& command);
