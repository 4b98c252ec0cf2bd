// What DSZ tells the user about a transfer: one announcement line before
// the protocol starts, and after the driver has ended a summary (a line a
// file, then the totals, and a hint when the far end never answered), and
// a line a file in the log named by DSZLOG.
//
// The summary comes from what lrzsz itself reports. Run with -vv, it writes
// on its standard error (a pipe of its own, never the line) a line as each
// file starts ("Sending: NAME", "Receiving: NAME"), its progress and final
// figures ("Bytes Sent: N BPS:R", "Bytes received: N/ T BPS:R"), and why a
// file was skipped, could not be opened or was cancelled. DSZ reads those
// lines as they come (lines end in CR or LF) and stamps each file with the
// time its first and last lines arrived.
#pragma once

#include <string>
#include <vector>

// One file as lrzsz reported it.
enum class FileResult { Pending, Done, Refused, Failed };
struct FileReport {
  std::string Name;           // as lrzsz names it
  bool Begun = false;         // the far end took part in it
  long long Bytes = -1;       // the last count lrzsz reported; -1: none
  long long Rate = -1;        // lrzsz's bytes per second; -1: none
  double Started = 0;         // seconds since the driver started
  double Ended = 0;
  FileResult Result = FileResult::Pending;
  std::string Reason;         // why it was refused or failed
};

// Everything lrzsz reported on its standard error.
struct DriverReports {
  std::vector<FileReport> Files;
  bool FarEndCancelled = false;         // the far end cancelled the session
  std::vector<std::string> Messages;    // lines that are not reports, shown as they are
  std::string Partial;                  // the last line, not yet ended
};

// Takes bytes lrzsz wrote, arrived at the given time (seconds since the
// driver started); FinishReports takes the last unended line.
void TakeReports(DriverReports& reports, const std::string& bytes, double now);
void FinishReports(DriverReports& reports, double now);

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

// The summary lines, each ended by "\n".
std::string SummaryText(const Transfer& transfer);

// The log line of one file (ended by "\n"); when is "YYYY-MM-DD HH:MM:SS".
std::string LogLine(const Transfer& transfer, const TransferFile& file, const std::string& when);
