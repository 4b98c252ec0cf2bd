/*
 * Turns the words after DSZ into a DszRequest, and a request into lrzsz's argument lists.
 * ParseDszWords looks the command up in a fixed table of rules (the options each command takes and
 * how many operands), splits the words into options and operands, and checks them. The other
 * functions read a filled request, so they expect ParseDszWords to have returned an empty text;
 * ReceiveArguments relies on rx having exactly one operand. Options are stored lower-cased, so
 * HasOption must be asked with lower-case spellings.
 */
#include "dsz/dsz_request.h"

#include <algorithm>

const char* const DszUsage =
    "Usage: DSZ sz [-r] [-k] FILE...  send with Zmodem (-r: the receiver may resume)\n"
    "       DSZ sb [-k] FILE...       send with Ymodem batch (-k: 1024-byte blocks)\n"
    "       DSZ sx [-k] FILE          send one file with Xmodem\n"
    "       DSZ rz [-r] [-e | -u]     receive with Zmodem (-r: resume a download;\n"
    "                                 -e: the sender escapes every control\n"
    "                                 character, as on every pseudo-terminal;\n"
    "                                 -u: it does not)\n"
    "       DSZ rb                    receive with Ymodem batch\n"
    "       DSZ rx [-c] FILE          receive FILE with Xmodem (-c: CRC)\n"
    "       DSZ --help | --version    this text, or the version\n"
    "A FILE of a send may be @LISTFILE: a file of paths, one a line.\n"
    "The transfers run through lrzsz; a received file never replaces another.\n"
    "Before the protocol starts DSZ says what it is about to do; Ctrl-X five times\n"
    "on your terminal cancels. After it, DSZ sums up: a line a file (name, size,\n"
    "sent, received or why not), the totals (files, bytes, seconds, bytes per\n"
    "second), and when the far end never answered, what to do: it must support the\n"
    "protocol or the other program must be started there by hand; over ssh, use\n"
    "ssh -e none. Inside tmux 3.3 or later sz sends through tmux's passthrough;\n"
    "nothing else passes tmux, and nothing passes mosh: DSZ says so at once.\n"
    "A far end silent for 60 s once the transfer has begun ends it; what arrived\n"
    "is kept to resume.\n"
    "DSZLOG=FILE appends a line a file: date, time, direction, protocol, bytes,\n"
    "seconds, bytes per second, result and full path.\n";

const char* const UnknownOption = "unknown option ";

namespace {

// One entry for each command ParseDszWords accepts; Name is compared with the lower-cased first
// word.
struct CommandRule {
  const char* Name;
  std::vector<std::string> Options;  // the options it takes
  int MinimumOperands;
  // A maximum of 0 (rz, rb) also makes ParseDszWords report a leading "-" operand as an unknown
  // option rather than as a file.
  int MaximumOperands;  // -1: no limit
};

// Built once, on the first call; RuleOf returns pointers into this vector, which is never changed
// afterwards.
const std::vector<CommandRule>& CommandRules() {
  static const std::vector<CommandRule> rules = {
      {"sz", {"-r", "-k"}, 1, -1},      {"sb", {"-k"}, 1, -1}, {"sx", {"-k"}, 1, 1},
      {"rz", {"-r", "-e", "-u"}, 0, 0}, {"rb", {}, 0, 0},      {"rx", {"-c"}, 1, 1}};
  return rules;
}

// Only ASCII letters are folded (adding 32 maps 'A'..'Z' to 'a'..'z'), so "SZ" and "-R" match
// while other bytes stay as they are.
std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

const CommandRule* RuleOf(const std::string& command) {
  for (const CommandRule& rule : CommandRules())
    if (command == rule.Name) return &rule;
  return nullptr;
}

bool TakesOption(const CommandRule& rule, const std::string& word) {
  return std::find(rule.Options.begin(), rule.Options.end(), LowerCase(word)) != rule.Options.end();
}

// Options first (the command's own, or "--" to end them), then operands.
void SplitWords(const CommandRule& rule, const std::vector<std::string>& words, DszRequest& request) {
  // Starts at 1 because words[0] is the command. The first word that is not one of this command's
  // options ends the options and becomes the first operand: "sz -y /a" gives operands -y and /a,
  // and "sz /a -r" keeps -r as a file.
  size_t i = 1;
  for (; i < words.size(); ++i) {
    if (words[i] == "--") {
      // The "--" itself is dropped, so in "sz -r -- -r" the second -r is an operand.
      ++i;
      break;
    }
    if (!TakesOption(rule, words[i])) break;
    request.Options.push_back(LowerCase(words[i]));
  }
  request.Operands.assign(words.begin() + static_cast<long>(i), words.end());
}

// Picks the message by the bound that was broken: no operands allowed, then too few (a send or a
// receive, by the first letter), and otherwise too many, which can only happen to sx or rx, whose
// maximum is one.
std::string OperandCountError(const CommandRule& rule, size_t count) {
  std::string command = rule.Name;
  if (rule.MaximumOperands == 0) return command + " takes no file name: the sender names the files";
  if (count < static_cast<size_t>(rule.MinimumOperands))
    return command +
           (command[0] == 's' ? " needs the files to send" : " needs the name of the file to receive");
  return command + " takes one file";
}

// A negative maximum means no upper bound. For example, sx with two operands: 2 is not below 1,
// the maximum 1 is not negative, and 2 > 1, so this returns false.
bool OperandCountFits(const CommandRule& rule, size_t count) {
  if (count < static_cast<size_t>(rule.MinimumOperands)) return false;
  return rule.MaximumOperands < 0 || count <= static_cast<size_t>(rule.MaximumOperands);
}

}  // namespace

std::string ParseDszWords(const std::vector<std::string>& words, DszRequest& request) {
  // Reset first, so a failed parse never leaves fields of an earlier request behind.
  request = DszRequest{};
  if (words.empty()) return "no command given";
  const CommandRule* rule = RuleOf(LowerCase(words[0]));
  // A first word such as "--frob" is reported as an option; a lone "-" is too short and falls
  // through to "unknown command".
  if (rule == nullptr && words[0].size() > 1 && words[0][0] == '-') return UnknownOption + words[0];
  if (rule == nullptr) return "unknown command \"" + words[0] + "\"";
  request.Command = rule->Name;
  SplitWords(*rule, words, request);
  // For rz and rb no word may be an operand, so a first operand that looks like an option ("rz
  // -x", or "rb -- -x") is named as an unknown option instead of giving the file-count error.
  if (rule->MaximumOperands == 0 && !request.Operands.empty() && request.Operands[0].size() > 1 &&
      request.Operands[0][0] == '-')
    return UnknownOption + request.Operands[0] + " for " + request.Command;
  // Only rz takes -e and -u, so only rz can reach this message.
  if (HasOption(request, "-e") && HasOption(request, "-u")) return "-e and -u contradict each other";
  if (!OperandCountFits(*rule, request.Operands.size()))
    return OperandCountError(*rule, request.Operands.size());
  // Checked after the count, so "sz" with an empty word passes the count and is caught here.
  for (const std::string& operand : request.Operands)
    if (operand.empty()) return "an empty file name";
  return "";
}

// Every send command starts with 's' and no receive does; an empty Command (after a failed parse)
// is not a send.
bool IsSend(const DszRequest& request) { return !request.Command.empty() && request.Command[0] == 's'; }

bool HasOption(const DszRequest& request, const std::string& option) {
  return std::find(request.Options.begin(), request.Options.end(), option) != request.Options.end();
}

std::string ListFileOf(const std::string& operand) {
  return operand.size() > 1 && operand[0] == '@' ? operand.substr(1) : "";
}

std::vector<std::string> SplitListFile(const std::string& contents) {
  std::vector<std::string> paths;
  size_t start = 0;
  // Only CR LF ends a line; start always moves past the two-byte ending. Example "/a\r\n\r\n/b":
  // end 2 gives "/a"; start 4, end 4 is skipped; start 6 finds no ending, so end is 8 and gives
  // "/b", and start 10 ends the loop.
  while (start < contents.size()) {
    size_t end = contents.find("\r\n", start);
    if (end == std::string::npos) end = contents.size();
    if (end > start) paths.push_back(contents.substr(start, end - start));
    start = end + 2;
  }
  return paths;
}

std::vector<std::string> DriverNames(const std::string& command) { return {command, "l" + command}; }

std::vector<std::string> SendArguments(const DszRequest& request, const std::vector<std::string>& files) {
  std::vector<std::string> arguments = {"-vv"};
  arguments.insert(arguments.end(), request.Options.begin(), request.Options.end());
  arguments.push_back("--");
  // The "--" before the files keeps a file such as "-x" from being read as an option.
  for (const std::string& file : files) arguments.push_back(file == "-" ? "./-" : file);
  return arguments;
}

bool EscapesControls(const DszRequest& request, bool onPseudoTerminal) {
  // Only rz can escape, and -u wins over both the pseudo-terminal and -e.
  if (request.Command != "rz" || HasOption(request, "-u")) return false;
  return onPseudoTerminal || HasOption(request, "-e");
}

std::vector<std::string> ReceiveArguments(const DszRequest& request, bool onPseudoTerminal) {
  std::vector<std::string> arguments = {"-vv", "-E"};
  if (request.Command == "rz" && HasOption(request, "-r")) arguments.push_back("-r");
  if (EscapesControls(request, onPseudoTerminal)) arguments.push_back("-e");
  // rz and rb end here, since the sender names their files.
  if (request.Command != "rx") return arguments;
  if (HasOption(request, "-c")) arguments.push_back("-c");
  std::string directory, name;
  // Only the last path component goes to rx, which runs inside the receiving directory; at(0)
  // relies on the one operand that the parse guarantees for rx.
  SplitTargetPath(request.Operands.at(0), directory, name);
  arguments.push_back("--");
  arguments.push_back(name);
  return arguments;
}

bool SplitTargetPath(const std::string& path, std::string& directory, std::string& name) {
  // Examples: "down/new.zip" gives slash 4, directory "down" and name "new.zip"; "/new.zip" gives
  // slash 0 and directory "/"; "down/" gives an empty name, so the result is false.
  size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash == std::string::npos) directory = ".";
  else directory = slash == 0 ? "/" : path.substr(0, slash);
  return !name.empty() && name != "." && name != "..";
}

std::string JoinedPath(const std::string& directory, const std::string& name) {
  // A "/" is added only when directory has none at its end; an empty directory gives just the
  // name.
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}
