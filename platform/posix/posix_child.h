// Child programs on Linux: which interpreter runs a command line, the PATH
// a child gets, and starting it on the terminal and waiting for it. Handing
// the terminal over and taking it back belongs to the terminal platform.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_terminal.h"

// The words a child is started with: the interpreter, then its arguments.
struct ChildCommand {
  std::vector<std::string> Words;  // Words[0] is the interpreter
};

// " /C " + command runs as interpreter, "-c", command, where the interpreter
// is program (COMSPEC) when not empty, else /bin/sh. Any other argument text
// (empty for the DOS shell) starts COMSPEC, else shell (SHELL), else /bin/sh,
// alone and interactive.
ChildCommand CommandForChild(const std::string& program, const std::string& argumentText,
                             const std::string& shell);

// The user's PATH with the directories of Porthaul's own helper commands
// appended at the end, in their order, each only when the path does not
// hold it yet (so a user's own command of the same name wins); an unset PATH
// gets the system's default path in front.
std::string PathForChildren(const std::string& userPath, bool pathSet,
                            const std::vector<std::string>& helperDirectories);

// Where the helper commands (DSZ) of the program at programPath live: the
// installed place <prefix>/libexec/porthaul beside the program's bin
// directory, then the program's own directory (a build tree).
// "/usr/bin/porthaul" gives "/usr/libexec/porthaul" and "/usr/bin".
std::vector<std::string> HelperDirectories(const std::string& programPath);

// The directory part of a path ("/usr/bin/porthaul" gives "/usr/bin").
std::string DirectoryOf(const std::string& path);

// Starts the command with the given PATH, every signal at its default
// handling and an empty signal mask, and waits for it while Porthaul ignores
// Ctrl-C and Ctrl-\ (Ctrl-Z stops both, as any job). SIGTERM and SIGHUP
// meanwhile are passed on to the child, and Porthaul ends (terminal restored,
// status 128 + signal) once the child has ended or after 5 seconds. When the interpreter
// cannot be started, writes one line naming it and the reason to the
// terminal and returns Started false.
ChildOutcome SpawnAndWait(TerminalSession& session, const ChildCommand& command, const std::string& path);
