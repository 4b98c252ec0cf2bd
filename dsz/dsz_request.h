// The DSZ command's reading of its command line: which lrzsz program a
// request runs, with which options and files. Pure text work; the files and
// processes are in dsz_receive.h and dsz_main.cpp.
//
//   DSZ sz [-r] [-k] FILE...      Zmodem send        (sz)
//   DSZ sb [-k] FILE...           Ymodem batch send  (sb)
//   DSZ sx [-k] FILE              Xmodem send        (sx)
//   DSZ rz [-r] [-e | -u]         Zmodem receive     (rz)
//   DSZ rb                        Ymodem receive     (rb)
//   DSZ rx [-c] FILE              Xmodem receive     (rx)
//
// FILE of a send may be "@" followed by a list file of CR LF lines, one path
// a line. "--" ends the options; a word that is not one of the command's own
// options is a file, so a name such as "-notes" is never taken for one; rz
// and rb take no file, so there such a word is an unknown option.
//
// On a pseudo-terminal (dsz_link.h) a Zmodem receive asks the sender to
// escape every control character: ssh's client, wherever it is on the way,
// takes "~" after a line end as its escape character ("~." ends the link,
// "~~" sends one "~", "~?" is swallowed), so no CR or LF may reach it raw.
// rz -e asks for that on any link, rz -u never (for a link that passes
// every byte, as "ssh -e none" does: escaped, random data grows by about a
// quarter).
#pragma once

#include <string>
#include <vector>

struct DszRequest {
  std::string Command;                // sz, sb, sx, rz, rb or rx (lower case)
  std::vector<std::string> Options;   // the command's own options, as "-r"
  std::vector<std::string> Operands;  // files, or "@" + list file (sends)
};

// Reads the words after "DSZ". Returns an empty text when they make a
// request, else the message of the usage error; the message of an option
// DSZ does not know starts with UnknownOption.
extern const char* const UnknownOption;  // "unknown option "
std::string ParseDszWords(const std::vector<std::string>& words, DszRequest& request);

bool IsSend(const DszRequest& request);  // sz, sb, sx
bool HasOption(const DszRequest& request, const std::string& option);

// The list file named by an operand "@path"; empty when the operand is a
// file itself.
std::string ListFileOf(const std::string& operand);
// The paths of a list file: lines ended by CR LF (the last one may lack
// it); empty lines are skipped. A name holding a lone CR or LF stays whole.
std::vector<std::string> SplitListFile(const std::string& contents);

// Program names to try, in order, for a command (Debian installs lrzsz as
// sz, rz...; other systems as lsz, lrz...).
std::vector<std::string> DriverNames(const std::string& command);

// Every driver gets -vv: it reports each file, its figures and its fate on
// standard error, which DSZ reads as its reports (see dsz_driver_reports.h).
//
// The lrzsz arguments after the program name for a send: -vv, the options,
// "--" and the files as separate words (a lone "-" becomes "./-", which sz
// would read as standard input). Pre: files is not empty.
std::vector<std::string> SendArguments(const DszRequest& request, const std::vector<std::string>& files);
// Whether a receive asks the sender to escape every control character (see
// above); onPseudoTerminal: the line is a pseudo-terminal.
bool EscapesControls(const DszRequest& request, bool onPseudoTerminal);
// The arguments for a receive inside the receiving directory: -vv, -E
// (rename on a name clash instead of overwriting), -r for a resumed Zmodem
// receive, -e when it escapes every control character, -c for Xmodem with
// CRC, and for rx "--" and the file's last path component.
std::vector<std::string> ReceiveArguments(const DszRequest& request, bool onPseudoTerminal);

// Splits the file of rx into its directory ("." when none) and its name.
// False when the text names no file (empty, ends in "/", "." or "..").
bool SplitTargetPath(const std::string& path, std::string& directory, std::string& name);

// name inside directory: "notes.txt" in "." is "./notes.txt", in "/" is
// "/notes.txt".
std::string JoinedPath(const std::string& directory, const std::string& name);

// The usage text printed after a usage error.
extern const char* const DszUsage;
