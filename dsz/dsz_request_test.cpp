#include "dsz/dsz_request.h"

#include <gtest/gtest.h>

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : "|") + word;
  return text;
}

struct ParseCase {
  std::vector<std::string> Words;
  std::string Command;   // empty: a usage error is expected
  std::string Options;   // joined with "|"
  std::string Operands;  // joined with "|"
};

TEST(ParseDszWords, DefaultTemplatesAndTheirEdges) {
  const ParseCase cases[] = {
      // The default templates' command lines.
      {{"sz", "-r", "/home/u/a.txt"}, "sz", "-r", "/home/u/a.txt"},
      {{"sb", "-k", "@/home/u/FILES.LST"}, "sb", "-k", "@/home/u/FILES.LST"},
      {{"sx", "/a"}, "sx", "", "/a"},
      {{"sx", "-k", "/a"}, "sx", "-k", "/a"},
      {{"rz", "-r"}, "rz", "-r", ""},
      {{"rb"}, "rb", "", ""},
      {{"rx", "new.zip"}, "rx", "", "new.zip"},
      {{"rx", "-c", "new.zip"}, "rx", "-c", "new.zip"},
      // Case of the command and options does not matter, as on DOS.
      {{"SZ", "-R", "/a"}, "sz", "-r", "/a"},
      // A word that is not one of the command's options is a file.
      {{"rx", "-notes"}, "rx", "", "-notes"},
      {{"sz", "-y", "/a"}, "sz", "", "-y|/a"},
      {{"sz", "/a", "-r"}, "sz", "", "/a|-r"},
      // "--" ends the options.
      {{"rx", "--", "-c"}, "rx", "", "-c"},
      {{"sz", "-r", "--", "-r"}, "sz", "-r", "-r"},
      // Usage errors.
      {{}, "", "", ""},
      {{"xz", "/a"}, "", "", ""},
      {{"sz"}, "", "", ""},
      {{"sz", "-r"}, "", "", ""},
      {{"sx", "/a", "/b"}, "", "", ""},
      {{"rz", "-r", "a.txt"}, "", "", ""},
      {{"rb", "a.txt"}, "", "", ""},
      {{"rx"}, "", "", ""},
      {{"rx", "-c"}, "", "", ""},
      {{"rx", "a", "b"}, "", "", ""},
      {{"sz", ""}, "", "", ""},
      {{"rz", "-k"}, "", "", ""},
      // rz's choice about escaping control characters, one way or the other.
      {{"rz", "-e"}, "rz", "-e", ""},
      {{"rz", "-r", "-U"}, "rz", "-r|-u", ""},
      {{"rz", "-e", "-u"}, "", "", ""},
      {{"rb", "-e"}, "", "", ""},
      // Options DSZ does not know.
      {{"--frob"}, "", "", ""},
      {{"-x", "sz", "/a"}, "", "", ""},
  };
  for (const ParseCase& c : cases) {
    DszRequest request;
    std::string error = ParseDszWords(c.Words, request);
    SCOPED_TRACE("DSZ " + Joined(c.Words));
    if (c.Command.empty()) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(request.Command, c.Command);
    EXPECT_EQ(Joined(request.Options), c.Options);
    EXPECT_EQ(Joined(request.Operands), c.Operands);
  }
}

TEST(ParseDszWords, UsageErrorsSayWhatIsWrong) {
  DszRequest request;
  EXPECT_EQ(ParseDszWords({"xz"}, request), "unknown command \"xz\"");
  EXPECT_EQ(ParseDszWords({"sz"}, request), "sz needs the files to send");
  EXPECT_EQ(ParseDszWords({"rx"}, request), "rx needs the name of the file to receive");
  EXPECT_EQ(ParseDszWords({"rz", "x"}, request), "rz takes no file name: the sender names the files");
  EXPECT_EQ(ParseDszWords({"sx", "a", "b"}, request), "sx takes one file");
  EXPECT_EQ(ParseDszWords({"rz", "-e", "-u"}, request), "-e and -u contradict each other");
  // What DSZ does not know as an option is named as one, for the short answer.
  EXPECT_EQ(ParseDszWords({"--frob"}, request), "unknown option --frob");
  EXPECT_EQ(ParseDszWords({"rz", "-x"}, request), "unknown option -x for rz");
  EXPECT_EQ(ParseDszWords({"rb", "--", "-x"}, request), "unknown option -x for rb");
  EXPECT_EQ(ParseDszWords({"-"}, request), "unknown command \"-\"");
}

TEST(SplitListFile, CrLfLinesWithNamesKeptWhole) {
  EXPECT_EQ(Joined(SplitListFile("/a/b c\r\n/d/it's\r\n")), "/a/b c|/d/it's");
  EXPECT_EQ(Joined(SplitListFile("/a\r\n/b")), "/a|/b");          // last line without CR LF
  EXPECT_EQ(Joined(SplitListFile("/a\r\n\r\n/b\r\n")), "/a|/b");  // empty lines skipped
  EXPECT_EQ(Joined(SplitListFile("/odd\nname\r\n/cr\rname\r\n")), "/odd\nname|/cr\rname");
  EXPECT_TRUE(SplitListFile("").empty());
  EXPECT_EQ(ListFileOf("@/home/u/FILES.LST"), "/home/u/FILES.LST");
  EXPECT_EQ(ListFileOf("/home/u/@x"), "");
  EXPECT_EQ(ListFileOf("@"), "");
}

TEST(DriverArguments, SendsPassFilesAfterDoubleDash) {
  DszRequest request;
  ASSERT_EQ(ParseDszWords({"sz", "-r", "@/l"}, request), "");
  EXPECT_EQ(Joined(SendArguments(request, {"/a b", "-x", "-"})), "-vv|-r|--|/a b|-x|./-");
  EXPECT_EQ(Joined(DriverNames("sz")), "sz|lsz");
}

TEST(DriverArguments, ReceivesRenameAndResumeOnlyInsideTheirDirectory) {
  struct Case {
    std::vector<std::string> Words;
    std::string Arguments;
    bool OverSsh = false;
  };
  const Case cases[] = {
      {{"rz", "-r"}, "-vv|-E|-r"},
      {{"rz"}, "-vv|-E"},
      {{"rb"}, "-vv|-E"},
      {{"rx", "down/new.zip"}, "-vv|-E|--|new.zip"},
      {{"rx", "-c", "-odd"}, "-vv|-E|-c|--|-odd"},
      // Over ssh rz asks the sender to escape every control character;
      // -e asks on any link, -u never. Ymodem and Xmodem cannot.
      {{"rz", "-r"}, "-vv|-E|-r|-e", true},
      {{"rz", "-e"}, "-vv|-E|-e"},
      {{"rz", "-u"}, "-vv|-E", true},
      {{"rb"}, "-vv|-E", true},
      {{"rx", "a"}, "-vv|-E|--|a", true},
  };
  for (const Case& c : cases) {
    DszRequest request;
    ASSERT_EQ(ParseDszWords(c.Words, request), "");
    EXPECT_EQ(Joined(ReceiveArguments(request, c.OverSsh)), c.Arguments)
        << Joined(c.Words) << " " << c.OverSsh;
  }
}

TEST(SplitTargetPath, DirectoryAndName) {
  struct Case {
    std::string Path, Directory, Name;
    bool Names;
  };
  const Case cases[] = {
      {"new.zip", ".", "new.zip", true},  {"down/new.zip", "down", "new.zip", true},
      {"/new.zip", "/", "new.zip", true}, {"down/", "down", "", false},
      {"..", ".", "..", false},           {"a/.", "a", ".", false},
  };
  for (const Case& c : cases) {
    std::string directory, name;
    EXPECT_EQ(SplitTargetPath(c.Path, directory, name), c.Names) << c.Path;
    EXPECT_EQ(directory, c.Directory) << c.Path;
    EXPECT_EQ(name, c.Name) << c.Path;
  }
}

}  // namespace
