/*
 * Looks up a transfer template in Settings and fills its first caret with a shell-quoted name; an
 * upload template without a caret gets " ^" appended first.
 */
#include "transfer/command_line.h"

#include "look/settings.h"
#include "transfer/shell_quote.h"
#include "transfer/transfer.h"

// Protocols 3 to 5 index the user protocols 0 to 2, so protocol 4 reads entry 1; any other value
// outside 1 to 5 gives "".
std::string TransferTemplate(int16_t direction, int16_t protocol) {
  bool upload = direction == 1;
  if (protocol == 1) return (upload ? Settings.ZmodemUploadCommand : Settings.ZmodemDownloadCommand).Text();
  if (protocol == 2) return (upload ? Settings.YmodemUploadCommand : Settings.YmodemDownloadCommand).Text();
  if (protocol < 3 || protocol > 5) return "";
  const UserProtocol* protocols = upload ? Settings.UploadProtocols : Settings.DownloadProtocols;
  return protocols[protocol - 3].Command.Text();
}

// Resuming after the inserted name means a caret inside the name is never replaced. For example,
// "sz ^" with "'a'" returns 6.
size_t SubstituteCaretFrom(std::string& text, size_t from, const std::string& name) {
  size_t caret = text.find('^', from);
  if (caret == std::string::npos) return text.size() + 1;
  text.replace(caret, 1, name);
  return caret + name.size();
}

void SubstituteCaret(std::string& text, const std::string& name) { SubstituteCaretFrom(text, 0, name); }

std::string UploadCommandLine(std::string templateText, const std::string& picked) {
  if (templateText.find('^') == std::string::npos) templateText += " ^";
  SubstituteCaret(templateText, QuoteForShell(picked));
  return templateText;
}

std::string DownloadCommandLine(std::string templateText, const std::string& typed) {
  // An empty name replaces the caret with nothing rather than with quoted empty text.
  SubstituteCaret(templateText, typed.empty() ? "" : QuoteForShell(typed));
  return templateText;
}

std::string InterpreterArgument(const std::string& command) { return " /C " + command; }
