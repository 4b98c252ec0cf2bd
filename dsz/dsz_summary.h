// What DSZ tells the user about a transfer: one announcement line before
// the protocol starts, and after the driver has ended a summary (a line a
// file, then the totals, and a hint when the far end never answered), and
// a line a file in the log named by DSZLOG. The files and their outcome
// come from what lrzsz reported (dsz_driver_reports.h) and, for a receive,
// from where DSZ delivered the files (dsz_receive.h).
#pragma once

#include <string>
#include <vector>

#include "dsz/dsz_driver_reports.h"

// The transfer as DSZ saw it, for the summary and the log.
struct TransferFile {
  std::string Name;         // as the user knows it (the list file's path, the received name)
  std::string Path;         // its path as DSZ took or delivered it
  std::string Renamed;      // a received file moved under another name: that path
  std::string FullPath;     // where it is now, from the root (for the log)
  long long Bytes = 0;
  double Seconds = 0;
  long long Rate = -1;      // bytes per second; -1: not yet known
  FileResult Result = FileResult::Pending;
  std::string Reason;
};
struct Transfer {
  bool Sending = true;
  std::string Protocol;     // Zmodem, Ymodem or Xmodem
  std::string Command;      // sz, sb, sx, rz, rb or rx
  std::vector<TransferFile> Files;
  double Elapsed = 0;       // seconds the driver ran
  int Status = 0;           // the driver's status
  bool Cancelled = false;   // ended by Ctrl-X five times on the terminal
  bool FarEndCancelled = false;
  bool NoAnswer = false;    // the far end never took part
  std::vector<std::string> Warnings;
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
// Gives the received files (SettleReceive) their paths, sizes and new
// names in directory; a delivered file the driver did not name is added.
void TakeDeliveries(Transfer& transfer, const std::vector<Delivered>& delivered, const std::string& directory);

// The summary lines, each ended by "\n", with KeepTogether between words
// that stay on one row (dsz_say.h).
std::string SummaryText(const Transfer& transfer);

// The log line of one file (ended by "\n"); when is "YYYY-MM-DD HH:MM:SS".
std::string LogLine(const Transfer& transfer, const TransferFile& file, const std::string& when);
