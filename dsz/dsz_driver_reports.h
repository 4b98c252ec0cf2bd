// What lrzsz reports about a transfer, read from its lines. Run with -vv,
// it writes on its standard error (a pipe of its own, never the line) a
// line as each file starts ("Sending: NAME", "Receiving: NAME"), its
// progress and final figures ("Bytes Sent: N BPS:R", "Bytes received:
// N/ T BPS:R"), and why a file was skipped, could not be opened or was
// cancelled. DSZ reads those lines as they come (lines end in CR or LF) and
// stamps each file with the time its first and last lines arrived. What
// DSZ makes of them for the user is in dsz_summary.h.
#pragma once

#include <string>
#include <vector>

// One file as lrzsz reported it.
enum class FileResult { Pending, Done, Refused, Failed };
struct FileReport {
  std::string Name;          // as lrzsz names it
  bool Begun = false;        // the far end took part in it
  long long Bytes = -1;      // the last count lrzsz reported; -1: none
  long long Rate = -1;       // lrzsz's bytes per second; -1: none
  long long Announced = -1;  // the size the far end announced ("N/ T"); -1: none
  double Started = 0;        // seconds since the driver started
  double FirstData = -1;     // when its first figures came; -1: none
  double Ended = 0;
  FileResult Result = FileResult::Pending;
  std::string Reason;  // why it was refused or failed
};

// Everything lrzsz reported on its standard error.
struct DriverReports {
  std::vector<FileReport> Files;
  bool FarEndCancelled = false;       // the far end cancelled the session
  std::vector<std::string> Messages;  // lines that are not reports, shown as they are
  std::string Partial;                // the last line, not yet ended
};

// Every figure read is a whole number of at most MaxFigureDigits digits;
// a longer one counts as none.
constexpr size_t MaxFigureDigits = 15;

// Takes bytes lrzsz wrote, arrived at the given time (seconds since the
// driver started); FinishReports takes the last unended line.
void TakeReports(DriverReports& reports, const std::string& bytes, double now);
void FinishReports(DriverReports& reports, double now);
