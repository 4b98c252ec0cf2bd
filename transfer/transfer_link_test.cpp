/*
 * Checks LinkRefusal's row-25 text for each mix of link and template on the fake platform: a plain
 * line, tmux at version 3.3a, and mosh found among the process ancestors.
 */
#include "transfer/transfer_link.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace {

TEST(TransferLinkRefusal, SaysWhyBeforeAnyPickerForWhatCannotGo) {
  struct Case {
    const char* Name;
    bool Tmux;
    std::vector<std::string> Ancestors;
    const char* Template;
    std::string Wanted;
  } cases[] = {
      {"a plain line", false, {}, "DSZ rz -r", ""},
      {"tmux: a Zmodem upload goes", true, {}, "DSZ sz -r ^", ""},
      {"tmux: a download",
       true,
       {},
       "DSZ rz -r",
       "Downloads cannot pass tmux: run Porthaul outside tmux. Press a key."},
      {"tmux: a download by a path in lower case",
       true,
       {},
       "/usr/libexec/porthaul/dsz rx ^",
       "Downloads cannot pass tmux: run Porthaul outside tmux. Press a key."},
      {"tmux: a Ymodem upload",
       true,
       {},
       "DSZ sb -k ^",
       "Only Zmodem uploads pass tmux: choose Zmodem, or leave tmux. Press a key."},
      {"tmux: another program's template is its own business", true, {}, "JMODEM S1 ^", ""},
      {"mosh",
       false,
       {"bash", "mosh-server", "systemd"},
       "DSZ sz -r ^",
       "mosh carries no transfers: connect with ssh for them. Press a key."},
  };
  for (const Case& c : cases) {
    FakeReset();
    if (c.Tmux) {
      // tmux is recognised from TMUX and TERM_PROGRAM. Version 3.3a is new enough, so only the
      // protocol decides.
      FakeSetEnvironment("TMUX", "/tmp/tmux-0/default,123,0");
      FakeSetEnvironment("TERM_PROGRAM", "tmux");
      FakeSetEnvironment("TERM_PROGRAM_VERSION", "3.3a");
    }
    // Mosh is detected only from the ancestor list, here one that includes mosh-server.
    FakeSetAncestors(c.Ancestors);
    EXPECT_EQ(LinkRefusal(c.Template), c.Wanted) << c.Name;
    // Every message must fit in 78 columns, since it is written from column 2 of row 25.
    EXPECT_LE(c.Wanted.size(), 78u) << c.Name;
  }
  // The final reset keeps this environment from leaking into later tests.
  FakeReset();
}

}  // namespace
