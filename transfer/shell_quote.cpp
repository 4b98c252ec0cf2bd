/*
 * Single-quotes a name; each embedded quote closes, escapes and reopens.
 */
#include "transfer/shell_quote.h"

std::string QuoteForShell(std::string_view name) {
  std::string quoted = "'";
  for (char c : name) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}
