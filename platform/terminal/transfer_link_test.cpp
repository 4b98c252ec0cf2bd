/*
 * Table-driven check of TransferOverLink in which each case gives the link facts, a DSZ command
 * and the expected verdict, covering plain lines, mosh, tmux versions on both sides of 3.3, and
 * each direction and protocol.
 */
#include "platform/terminal/transfer_link.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferLink, WhatGoesWhere) {
  // The LinkFacts in each case are brace-initialised in declaration order: InsideTmux,
  // TmuxVersion, UnderMosh.
  struct Case {
    const char* Name;
    LinkFacts Facts;
    const char* Command;
    LinkVerdict Wanted;
  } cases[] = {
      {"a plain line", {false, "", false}, "rz", LinkVerdict::Goes},
      {"GNU screen is no link of its own", {false, "", false}, "sb", LinkVerdict::Goes},
      {"mosh", {false, "", true}, "sz", LinkVerdict::MoshCarriesNone},
      {"mosh around tmux", {true, "3.3a", true}, "sz", LinkVerdict::MoshCarriesNone},
      {"tmux 3.3a: a Zmodem send", {true, "3.3a", false}, "sz", LinkVerdict::Goes},
      {"in capitals", {true, "3.3a", false}, "SZ", LinkVerdict::Goes},
      {"tmux 3.4: a Zmodem send", {true, "3.4", false}, "sz", LinkVerdict::Goes},
      {"tmux of unknown version", {true, "", false}, "sz", LinkVerdict::Goes},
      {"tmux 3.3a: a receive", {true, "3.3a", false}, "rz", LinkVerdict::TmuxNoReceiving},
      {"tmux 3.3a: a Ymodem send", {true, "3.3a", false}, "sb", LinkVerdict::TmuxOnlyZmodem},
      {"tmux 3.3a: an Xmodem send", {true, "3.3a", false}, "sx", LinkVerdict::TmuxOnlyZmodem},
      {"tmux 3.2a", {true, "3.2a", false}, "sz", LinkVerdict::TmuxTooOld},
      {"tmux 2.9", {true, "2.9", false}, "sz", LinkVerdict::TmuxTooOld},
      {"tmux 10.0", {true, "10.0", false}, "sz", LinkVerdict::Goes},
      {"tmux next-3.5", {true, "next-3.5", false}, "sz", LinkVerdict::Goes},
  };
  // EXPECT_EQ lets every case run even after one fails, and streaming the case name into it tells
  // a failure which link and command gave the wrong verdict.
  for (const Case& c : cases) EXPECT_EQ(TransferOverLink(c.Facts, c.Command), c.Wanted) << c.Name;
}

}  // namespace
