/*
 * Unit tests for the pure command-line helpers: the protocol template table, caret substitution
 * (first caret only, or from a given position), quoting of upload and download names into a
 * template, and the interpreter argument. Each test compares exact strings, so any change in
 * spacing, quoting or caret handling shows up here.
 */
#include "transfer/command_line.h"

#include <gtest/gtest.h>

#include "look/settings.h"
#include "transfer/transfer.h"

namespace {

TEST(TransferTemplate, EveryRowOfTheTable) {
  // Settings goes back to its defaults first because TransferTemplate reads the templates from it,
  // and a value left by another test would change the expected rows.
  Settings = DefaultSettings();
  struct Row {
    int16_t Direction, Protocol;
    const char* Template;
  };
  // Direction 1 is upload and 2 download. Download rows 1 and 2 have no caret, so those protocols
  // never ask for a file name.
  const Row rows[] = {
      {1, 1, "DSZ sz -r ^"}, {1, 2, "DSZ sb -k ^"}, {1, 3, "DSZ sx ^"}, {1, 4, "JMODEM S1 ^"},
      {1, 5, "DSZ sx -k ^"}, {2, 1, "DSZ rz -r"},   {2, 2, "DSZ rb"},   {2, 3, "DSZ rx ^"},
      {2, 4, "JMODEM R1 ^"}, {2, 5, "DSZ rx -c ^"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(TransferTemplate(row.Direction, row.Protocol), row.Template)
        << row.Direction << "/" << row.Protocol;
}

TEST(SubstituteCaret, OnlyTheFirstCaretAndNameTakenWhole) {
  struct Case {
    std::string Text, Name, Result;
  };
  // Only the first caret is replaced. A caret inside the name is not searched again, and an empty
  // name simply removes the caret.
  const Case cases[] = {
      {"DSZ sz -r ^", "'/a'", "DSZ sz -r '/a'"},
      {"cp ^ ^", "'/a'", "cp '/a' ^"},
      {"no caret", "'/a'", "no caret"},
      {"^", "'x^y'", "'x^y'"},
      {"a^b", "", "ab"},
  };
  for (const Case& c : cases) {
    std::string text = c.Text;
    SubstituteCaret(text, c.Name);
    EXPECT_EQ(text, c.Result) << c.Text;
  }
}

TEST(SubstituteCaretFrom, GoesOnAfterTheInsertedName) {
  std::string text = "cp ^ ^";
  // The returned 8 is the index just past the inserted 'a^b' (3 for "cp " plus 5). Because the
  // next search starts there, the caret inside the name is skipped.
  size_t next = SubstituteCaretFrom(text, 0, "'a^b'");
  EXPECT_EQ(text, "cp 'a^b' ^");
  EXPECT_EQ(next, 8u);
  next = SubstituteCaretFrom(text, next, "'c'");
  EXPECT_EQ(text, "cp 'a^b' 'c'");
  // With no caret left, the result is one past the end (text.size() + 1) and the text stays as it
  // was.
  EXPECT_EQ(SubstituteCaretFrom(text, next, "'d'"), text.size() + 1);
  EXPECT_EQ(text, "cp 'a^b' 'c'");
}

TEST(UploadCommandLine, CaretNoCaretTwoCaretsAndACaretInTheName) {
  struct Case {
    std::string Template, Picked, Command;
  };
  // A template without a caret gets the quoted name appended after a space, as the third and last
  // cases show. A ' in a path becomes '\''.
  const Case cases[] = {
      {"DSZ sz -r ^", "@/home/u/comm/FILES.LST", "DSZ sz -r '@/home/u/comm/FILES.LST'"},
      {"DSZ sz -r ^", "/home/u/a b.txt", "DSZ sz -r '/home/u/a b.txt'"},
      {"DSZ sx", "/home/u/a.txt", "DSZ sx '/home/u/a.txt'"},
      {"DSZ sx ^ -k ^", "/a", "DSZ sx '/a' -k ^"},
      {"DSZ sx ^", "/home/u/up^down", "DSZ sx '/home/u/up^down'"},
      {"DSZ sx ^", "/home/u/it's", "DSZ sx '/home/u/it'\\''s'"},
      {"", "/a", " '/a'"},
  };
  for (const Case& c : cases) EXPECT_EQ(UploadCommandLine(c.Template, c.Picked), c.Command) << c.Template;
}

TEST(DownloadCommandLine, QuotedNameOrNothing) {
  EXPECT_EQ(DownloadCommandLine("DSZ rx ^", "new.zip"), "DSZ rx 'new.zip'");
  EXPECT_EQ(DownloadCommandLine("DSZ rx -c ^", "-a;b"), "DSZ rx -c '-a;b'");
  // An empty name replaces the caret with nothing, not with a pair of quotes.
  EXPECT_EQ(DownloadCommandLine("DSZ rx ^", ""), "DSZ rx ");
  EXPECT_EQ(DownloadCommandLine("get ^ then ^", "x"), "get 'x' then ^");
  // A template that quotes the caret itself gets the name quoted twice.
  EXPECT_EQ(DownloadCommandLine("DSZ rx \"^\"", "a b"), "DSZ rx \"'a b'\"");
}

TEST(CommandLines, AreNeverCut) {
  // The 120 'p's push the command past 140 characters. The checks prove the whole path survives in
  // the upload line and in the " /C " argument.
  std::string longPath = "/home/user/" + std::string(120, 'p') + "/file name.txt";
  std::string command = UploadCommandLine("DSZ sz -r ^", longPath);
  EXPECT_EQ(command, "DSZ sz -r '" + longPath + "'");
  EXPECT_EQ(InterpreterArgument(command), " /C " + command);
  EXPECT_GT(InterpreterArgument(command).size(), 140u);
}

}  // namespace
