// The link between DSZ and the user's terminal, decided before anything
// else (see platform/terminal/transfer_link.h for what goes where): inside
// mosh nothing goes; inside tmux a Zmodem send goes out through tmux's
// passthrough, with the pane set up for it here and the way open (DSZ
// waits until the terminal answers through it, a second at most), and
// everything else is refused at once with one line.
#pragma once

#include <string>
#include <vector>

#include "dsz/tmux_pane.h"

enum class LinkRoute { Direct, ThroughTmux, Refused };

// Decides the route of a command ("sz", "rz", ...) whose protocol is
// named; a refusal is said on standard error. ThroughTmux leaves the pane
// set up: RestoreTmuxPane(pane) puts it back.
LinkRoute OpenLink(const std::string& command, const std::string& protocol, TmuxPane& pane);
