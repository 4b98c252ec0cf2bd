#include "platform/terminal/size_advice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Inside tmux the advice fits the case: a narrow pane gains nothing from the
// status line, a pane one row short does, a split pane far too short is told
// to zoom; outside tmux the window and stty.
TEST(SizeAdvice, FitsTheCase) {
  struct Case {
    int Columns, Rows;
    bool InTmux;
    std::vector<const char*> Says, Never;
  } cases[] = {
      {79, 24, true, {"widen the tmux pane", "tmux resize-pane -Z"}, {"status", "stty"}},
      {79, 25, true, {"widen", "resize-pane -Z"}, {"status"}},
      {40, 11, true, {"larger", "resize-pane -Z"}, {"status"}},
      {80, 22, true, {"tmux set status off", "resize-pane -Z"}, {"stty", "widen"}},
      {80, 11, true, {"taller", "resize-pane -Z"}, {"status", "widen"}},
      {79, 24, false, {"window larger", "stty rows 25 cols 80"}, {"tmux"}},
      {80, 22, false, {"stty rows 25 cols 80"}, {"tmux"}},
  };
  for (const Case& c : cases) {
    std::string advice = SizeAdvice(c.Columns, c.Rows, c.InTmux);
    std::string name =
        std::to_string(c.Columns) + " x " + std::to_string(c.Rows) + (c.InTmux ? " in tmux" : "");
    for (const char* text : c.Says) EXPECT_NE(std::string::npos, advice.find(text)) << name << ": " << advice;
    for (const char* text : c.Never)
      EXPECT_EQ(std::string::npos, advice.find(text)) << name << ": " << advice;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lines break between words and fit the width; the words stay in order; a
// word longer than a line is cut; no width leaves one line.
TEST(SizeAdvice, BrokenBetweenWords) {
  const std::string text =
      "porthaul: the terminal is 79 x 24; Porthaul needs at least 80 x 23 (" + SizeAdvice(79, 24, true) + ")";
  for (int width : {79, 60, 40, 20, 12}) {
    std::vector<std::string> lines = Lines(BrokenAtWords(text, width, "\n"));
    std::string joined;
    for (size_t at = 0; at < lines.size(); ++at) {
      EXPECT_LE(lines[at].size(), static_cast<size_t>(width)) << width << ": " << lines[at];
      EXPECT_NE(' ', lines[at].front()) << width;
      EXPECT_NE(' ', lines[at].back()) << width;
      if (at + 1 < lines.size()) {  // the next word would not have fitted
        size_t next = lines[at + 1].find(' ');
        std::string word = lines[at + 1].substr(0, next);
        EXPECT_GT(lines[at].size() + 1 + word.size(), static_cast<size_t>(width))
            << width << ": " << lines[at];
      }
      joined += (at == 0 ? "" : " ") + lines[at];
    }
    EXPECT_EQ(text, joined) << width;
  }
  struct Case {
    const char* Text;
    int Width;
    const char* Broken;
  } cases[] = {
      {"one two three", 7, "one two|three"},
      {"one two three", 3, "one|two|thr|ee"},
      {"abcdefghij", 4, "abcd|efgh|ij"},
      {"a  b", 10, "a b"},
      {"one two", 0, "one two"},
      {"", 10, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Broken, BrokenAtWords(c.Text, c.Width, "|")) << c.Text << " at " << c.Width;
}

}  // namespace
