#include "transfer/shell_quote.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

// Names that would change a command if they went in unquoted.
const char* const HostileNames[] = {
    "two words.txt", "it's.txt", "say \"hi\".txt", "a;rm -rf x",  "$(touch pwned)",
    "`touch pwned`", "-r",       "--help",         "line\nbreak", "back\\slash",
    "*.txt",         "~user",    "a&b|c>d<e",      "''",          "tab\there",
    "$HOME",         "!event",   "#hash",          " leading",    "trailing ",
    "caret^name",    "@list",    "{a,b}",          "x'\\''y",     "\x01\x7f\xe9",
};

TEST(QuoteForShell, WrapsInSingleQuotes) {
  EXPECT_EQ(QuoteForShell("notes.txt"), "'notes.txt'");
  EXPECT_EQ(QuoteForShell("it's"), "'it'\\''s'");
  EXPECT_EQ(QuoteForShell(""), "''");
  EXPECT_EQ(QuoteForShell("a\nb"), "'a\nb'");
  EXPECT_EQ(QuoteForShell("$(x) `y` \\z"), "'$(x) `y` \\z'");
}

// The quoted name, run through the real /bin/sh as the argument of printf,
// arrives as exactly one argument with every byte unchanged, and runs
// nothing else.
TEST(QuoteForShell, EveryNameReachesTheProgramAsOneUnchangedArgument) {
  std::random_device random;
  fs::path directory = fs::temp_directory_path() / ("porthaul-quote-" + std::to_string(random()));
  fs::create_directory(directory);
  for (const char* name : HostileNames) {
    std::string command =
        "cd '" + directory.string() + "' && printf '%s\\0' " + QuoteForShell(name) + " >out";
    ASSERT_EQ(std::system(command.c_str()), 0) << name;
    std::ifstream file(directory / "out", std::ios::binary);
    std::string received((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received, std::string(name) + '\0') << "name: " << name;
    EXPECT_FALSE(fs::exists(directory / "pwned")) << "name: " << name;
  }
  fs::remove_all(directory);
}

}  // namespace
