// Child programs: starting one, waiting for it and reporting on it. The one
// implementation behind Porthaul's child programs (posix_child.h) and the
// DSZ command's protocol drivers; it touches neither the terminal nor the
// parent's signal handling.
#pragma once

#include <string>
#include <vector>

// What to start and how.
struct ChildStart {
  std::vector<std::string> Names;       // tried in turn, each searched on PATH
  std::vector<std::string> Arguments;   // the words after the program's name
  std::string Path;                     // the child's PATH; empty: inherited
  std::string WorkingDirectory;         // empty: the parent's
  int WorkingDirectoryDescriptor = -1;  // an open directory the child enters (fchdir) instead; -1: none
  // Descriptors that become the child's standard input, output and error;
  // -1 leaves the parent's. The others a child gets are those of the parent
  // not marked close-on-exec.
  int Input = -1;
  int Output = -1;
  int Errors = -1;
};

// A started child, or why it did not start.
struct StartedChild {
  int Id = -1;                     // the process id; -1 when it did not start
  int Error = 0;                   // errno of the failed step (of the first name)
  bool EnteringDirectory = false;  // the failed step was entering the working directory
};

// Starts the first of start.Names that can be started, with every signal at
// its default handling and an empty signal mask. Returns once the child runs
// the program (or has failed to: Id -1, the child already reaped).
StartedChild StartChild(const ChildStart& start);

// Waits for the child to end and returns its status: the exit status, or
// 128 + the signal that killed it.
int WaitForChild(int id);

// A descriptor that becomes readable once the child has ended, leaving it
// for WaitForChild; -1 where the system offers none. The caller closes it.
int WatchChildEnd(int id);

// Asks the child to end (SIGTERM), or ends it at once (SIGKILL).
void AskChildToEnd(int id);
void KillChild(int id);

// The text of an errno value.
std::string ErrorText(int error);

// The names of the programs from process id up through its parents to the
// first process (as the system lists them, e.g. "mosh-server"); empty where
// the system does not tell.
std::vector<std::string> AncestorNames(int id);
