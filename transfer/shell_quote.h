// Quoting of the names that Porthaul itself puts into a command line, so
// that the shell hands each one to the program as exactly one argument,
// unchanged, whatever it holds (blanks, quotes, ";", "$(...)", a leading
// "-", a newline): the name in single quotes, each ' written as '\''.
#pragma once

#include <string>
#include <string_view>

// "notes.txt" -> 'notes.txt'; "it's" -> 'it'\''s'; "" -> ''.
std::string QuoteForShell(std::string_view name);
