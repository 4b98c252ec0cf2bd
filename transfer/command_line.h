// Building the command lines of transfers and DOS commands from their
// templates: the caret marks where a name goes. Names that Porthaul puts in
// are quoted for the shell; the template text is the user's own and runs as
// written. Nothing is cut: a cut command line would run something else.
#pragma once

#include <cstdint>
#include <string>

// The template of a menu choice: direction 1 upload, 2 download; protocol 1
// Zmodem, 2 Ymodem, 3 to 5 the user-defined protocols 1 to 3.
std::string TransferTemplate(int16_t direction, int16_t protocol);

// Replaces the first caret at or after from by name; returns the position
// just after the inserted name (text.size() + 1 when there was no caret,
// and text is unchanged).
size_t SubstituteCaretFrom(std::string& text, size_t from, const std::string& name);

// An upload's command: " ^" is appended to a template without a caret, then
// the first caret becomes the picked name, quoted.
std::string UploadCommandLine(std::string templateText, const std::string& picked);
// A download's command: the first caret becomes the typed name, quoted; an
// empty name only removes the caret.
std::string DownloadCommandLine(std::string templateText, const std::string& typed);

// " /C " followed by the command: the argument text of the interpreter.
std::string InterpreterArgument(const std::string& command);
