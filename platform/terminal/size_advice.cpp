/*
 * SizeAdvice picks its text by which way the size falls short of 80 x 23 and whether Porthaul runs
 * in tmux. BrokenAtWords first splits the text into words, then lays them out line by line within
 * the width.
 */
#include "platform/terminal/size_advice.h"

#include <vector>

namespace {

constexpr int NeededColumns = 80;
constexpr int NeededRows = 23;

constexpr const char* Zoom = "zoom it with \"tmux resize-pane -Z\"";

}  // namespace

std::string SizeAdvice(int columns, int rows, bool inTmux) {
  bool narrow = columns < NeededColumns;
  bool low = rows < NeededRows;
  // Outside tmux the advice is the same whichever way the size falls short.
  if (!inTmux) return "make the window larger, or set the size with \"stty rows 25 cols 80\"";
  if (narrow && low) return std::string("make the tmux pane larger, or ") + Zoom;
  if (narrow) return std::string("widen the tmux pane, or ") + Zoom;
  // tmux's status line takes one row of a window: hiding it gives that row
  // back to the pane at the bottom.
  if (rows == NeededRows - 1)
    return std::string("hide tmux's status line with \"tmux set status off\", or ") + Zoom +
           " when the pane is split";
  return std::string("make the tmux pane taller, or ") + Zoom;
}

std::string BrokenAtWords(std::string_view text, int width, std::string_view lineEnd) {
  // The text comes back untouched here, with its spaces as given.
  if (width < 1) return std::string(text);
  std::vector<std::string_view> words;
  // Runs of spaces are skipped, so "a  b" joins back as "a b", and leading or trailing spaces are
  // dropped.
  for (size_t at = 0; at < text.size();) {
    size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  std::string result;
  size_t line = 0;  // columns on the current line
  auto breakLine = [&] {
    result += lineEnd;
    line = 0;
  };
  size_t limit = static_cast<size_t>(width);
  for (std::string_view word : words) {
    // At width 7, "one two" fills 7 columns, and "three" would need 7 + 1 + 5, so it starts a new
    // line.
    if (line > 0 && line + 1 + word.size() > limit) breakLine();
    else if (line > 0) {
      result += ' ';
      ++line;
    }
    // line never exceeds limit here. At width 4, "abcdefghij" goes out as "abcd" and "efgh",
    // leaving "ij".
    while (word.size() > limit - line) {  // longer than a whole line
      result += word.substr(0, limit - line);
      word.remove_prefix(limit - line);
      breakLine();
    }
    result += word;
    line += word.size();
  }
  return result;
}
