// How DSZ writes its own lines: on standard error, each line broken to fit
// the terminal's width.
//
// A line longer than the width is broken at blanks; its further rows are
// indented to where its text starts (after "DSZ:" and the blanks after
// it). Words joined by KeepTogether instead of a blank (a command such as
// "ssh -e none") are never broken apart. A word that does not fit a row of
// its own (a long path) fills the rest of its row and goes on at the first
// indent of the next, so the rows read on as one.
//
// What DSZ says starts at column 1 whatever the driver or the far end left
// on the line (a CR, and on a terminal that has it, clear to end of line),
// and no control character of any text it carries reaches the terminal.
#pragma once

#include <string>

// Stands for a blank inside words that stay on one row.
constexpr char KeepTogether = '\x1f';

// text's lines (each ended by "\n", the last one perhaps not) broken to
// rows of at most width columns (a UTF-8 character is one column), with
// every KeepTogether made a blank. width below 20 counts as 20.
std::string FitToWidth(const std::string& text, int width);

// The width of the terminal DSZ writes on: the size of the terminal on
// standard error (else standard output), else COLUMNS, else 80.
int TerminalWidth();

// text with every control character but "\n" (C0, DEL, C1 in UTF-8) as "?".
std::string ShieldedText(const std::string& text);

// text as written on standard error: on a terminal (terminal true) each of
// its rows starts with CR, and clear to end of line unless TERM (term) is
// unset or dumb (another program on the line, such as GNU screen's own rz,
// may have written between them).
std::string AtFirstColumn(const std::string& text, bool terminal, const char* term);

// Writes text, fitted to TerminalWidth() and shielded, on standard error at
// once, from column 1.
void Say(const std::string& text);
