// The tmux pane DSZ runs in ($TMUX names the server's socket, $TMUX_PANE
// the pane), and the options DSZ sets on it for a send through tmux's
// passthrough (see tmux_passthrough.h): the pane's allow-passthrough on,
// and nothing that would make tmux write to the terminal meanwhile, for
// its writes would land inside the protocol's frames: the status line is
// not refreshed (status-interval 0), the window keeps its name (its
// automatic-rename off, for the driver's name would show) and no title is
// set (set-titles off). The status line stays: switching it off resizes
// the pane, and while tmux has a redraw of a pane pending it drops what
// the pane hands through. Each option's own value is read first and put
// back afterwards, or unset again where it was inherited.
//
// Every tmux command starts a process of its own (some milliseconds
// each), so DSZ runs tmux three times: once to read the pane's clients and
// the options, once to set them, once to put them back.
#pragma once

#include <string>
#include <vector>

struct TmuxOption {
  std::string Scope;  // "-p" (the pane), "-w" (its window) or "" (its session)
  std::string Name;
  bool WasSet = false;  // set at that scope before
  std::string Value;    // its value then
};

// A terminal attached to the pane's session.
struct TmuxClient {
  int Id = -1;  // the tmux client's process
  int Columns = 0;
  int Rows = 0;
};

struct TmuxPane {
  std::string Socket;
  std::string Pane;  // "%N"
  bool Read = false;
  std::vector<TmuxClient> Clients;
  bool OptionsKnown = false;        // this tmux has them all (3.3 or later)
  std::vector<TmuxOption> Options;  // as read
  std::vector<TmuxOption> Changed;  // to put back
};

// False when DSZ does not run inside tmux.
bool FindTmuxPane(TmuxPane& pane);

// Reads the clients of the pane's session and the options' own values
// (one tmux command line); false when tmux does not answer.
bool ReadTmuxPane(TmuxPane& pane);

// Whether a terminal whose tmux client runs under mosh-server shows the
// pane.
bool TmuxClientUnderMosh(const TmuxPane& pane);

// The cells of the smallest terminal that shows the pane (80 x 23 when
// none is known): tmux holds at most eight bytes a cell for a terminal.
long SmallestClientCells(const TmuxPane& pane);

// Sets the options for a send. False, with nothing changed, when this tmux
// has no passthrough (before 3.3) or does not answer.
bool OpenTmuxPassthrough(TmuxPane& pane);

// Puts back what OpenTmuxPassthrough changed.
void RestoreTmuxPane(TmuxPane& pane);
