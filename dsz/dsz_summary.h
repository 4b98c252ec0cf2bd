// What DSZ tells the user about a transfer: one announcement line before
// the protocol starts, and after the driver has ended a summary (a line a
// file, then the totals, and a hint when the far end never answered), and
// a line a file in the log named by DSZLOG. The files and their outcome
// come from what lrzsz reported (dsz_driver_reports.h) and, for a receive,
// from where DSZ delivered the files (dsz_receive.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dsz/dsz_driver_reports.h"

// The transfer as DSZ saw it, for the summary and the log.
struct TransferFile {
  std::string Name;      // as the user knows it (the list file's path, the received name)
  std::string Path;      // its path as DSZ took or delivered it
  std::string Renamed;   // a received file moved under another name: that path
  std::string FullPath;  // where it is now, from the root (for the log)
  long long Bytes = 0;
  long long Announced = -1;  // the size the far end announced for a received file; -1: none
  double Seconds = 0;
  long long Rate = -1;  // bytes per second; -1: not yet known
  FileResult Result = FileResult::Pending;
  std::string Reason;
};
struct Transfer {
  bool Sending = true;
  std::string Protocol;  // Zmodem, Ymodem or Xmodem
  std::string Command;   // sz, sb, sx, rz, rb or rx
  std::vector<TransferFile> Files;
  double Elapsed = 0;      // seconds from the first data to the last
  long long Resumed = 0;   // bytes of resumed files that were there before
  int Status = 0;          // the driver's status
  bool Cancelled = false;  // ended by Ctrl-X five times on the terminal
  bool FarEndCancelled = false;
  bool NoAnswer = false;  // the far end never took part
  // A receive broke off on a pseudo-terminal without escaping, and nothing
  // else explains it: ssh's escape character may be the cause; Unescaped:
  // the sender was told not to escape control characters (-u).
  bool MayBeSshEscape = false;
  bool Unescaped = false;
  int SilentSeconds = 0;       // DSZ ended the driver: the far end was silent this long
  std::string FullFileSystem;  // the receiving directory's file system is full: the download directory
  std::string Driver;          // the driver's name, for its status
  bool EndedByDsz = false;     // DSZ ended the driver (cancel, no answer, silence, a signal)
  std::vector<std::string> Warnings;
  bool Utf8 = true;  // the terminal takes UTF-8 (else names show in ASCII)
};

// The protocol of a command.
std::string ProtocolOf(const std::string& command);

// The announcement: what DSZ is about to do and how to cancel it.
std::string SendAnnouncement(const std::string& protocol, size_t files, long long bytes);
std::string ReceiveAnnouncement(const std::string& protocol, const std::string& directory);

// Fills transfer's files of a send (given with their names and sizes, in
// the order the driver sends them) from the reports, and its outcome.
void SettleSend(Transfer& transfer, const DriverReports& reports);
// Makes transfer's files of a receive from the reports (the names lrzsz
// received under); their paths, sizes and new names are the caller's.
void SettleReceive(Transfer& transfer, const DriverReports& reports);

// A received file as DSZ moved it out of the receiving directory.
struct Delivered {
  std::string Wanted;    // the path it would have had ("./notes.txt")
  std::string Actual;    // the path it has
  std::string FullPath;  // Actual from the root
  long long Bytes = 0;
};
// The received files are those delivered (files, not directories: a file
// of a far-end path "sub/x.txt" is one file), with their paths, sizes and
// new names; each takes the result, time and announced size of the report
// of its name (SettleReceive) when there is one. A name holding CR or LF
// reaches the reports cut at the first of them (and without the blanks at
// its end). A report that names no delivered file adds nothing.
void TakeDeliveries(Transfer& transfer, const std::vector<Delivered>& delivered,
                    const std::string& directory);
// After a receive that did not end well: the received files are the plain
// files found in the directory kept (its full path; name, size), each with
// what its report says, as TakeDeliveries does.
void TakeKeptFiles(Transfer& transfer, const std::vector<std::pair<std::string, long long>>& found,
                   const std::string& kept);

// The driver's other messages to show, each a line of its own without its
// end: those that are the rest of a file name holding CR or LF are left
// out, the others shown safely (ShownText).
std::vector<std::string> ShownMessages(const Transfer& transfer, const DriverReports& reports);

// A text (a name, a path) as the terminal may show it, the way file names
// are shown in lists: control characters (C0, DEL, C1), invisible format
// characters and invalid bytes as "?"; when the terminal is not UTF-8,
// every character beyond ASCII as one "?". The result holds no control
// character, and no byte of 80h or above unless utf8.
std::string ShownText(const std::string& text, bool utf8);

// A text as the log writes it: a backslash as "\\", and every byte that is
// a control character (00h-1Fh, 7Fh), part of a C1 control (U+0080-U+009F)
// or not valid UTF-8 as "\xHH"; other UTF-8 stays.
std::string LoggedText(const std::string& text);

// The summary lines, each ended by "\n"; names, paths and warnings shown
// as ShownText shows them, with KeepTogether between words that stay on
// one row (dsz_say.h).
std::string SummaryText(const Transfer& transfer);

// The log line of one file (ended by "\n"), its path last, as LoggedText
// writes it; when is "YYYY-MM-DD HH:MM:SS".
std::string LogLine(const Transfer& transfer, const TransferFile& file, const std::string& when);
