// What DSZ's line is, from the terminal device itself: a pseudo-terminal
// (ssh, su - or sudo -i on one, a container's shell, telnet, a terminal
// emulator) or a serial line or the console. On a pseudo-terminal every
// Zmodem receive asks the sender to escape control characters, since
// something between may take a byte of the data for a command of its own
// (ssh's "~" after a line end); a serial line and the console keep full
// speed.
#pragma once

#include <string>

// Whether the terminal device with the given major number and name (as
// ttyname gives it; empty when unknown) is a pseudo-terminal: Linux's
// Unix98 slaves (majors 136 to 143, under /dev/pts/) and the old BSD ones
// (major 3, /dev/ttyp0...).
bool IsPseudoTerminalDevice(unsigned major, const std::string& name);

// Whether DSZ's standard input or output is a pseudo-terminal.
bool LinkIsPseudoTerminal();
