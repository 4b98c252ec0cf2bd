#include "transfer/transfer.h"

#include "config/settings.h"
#include "editors/edit_line.h"
#include "picker/pick_files.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "shell/colours.h"
#include "shell/program.h"
#include "transfer/command_line.h"
#include "transfer/transfer_steps.h"

namespace {

// The list file a batch pick wrote, and its identity as written; empty
// path when the pick was a single file.
struct ListFileRecord {
  std::string Path;
  FileIdentity Identity;
};

ListFileRecord ListFileOfPick(const std::string& picked) {
  if (picked.empty() || picked[0] != '@') return {"", {false, 0, 0}};
  return {picked.substr(1), LastListFileIdentity()};
}

// Deletes the list file only when it is still the one this upload wrote
// (same device and inode): never a user's own file of that name.
void RemoveListFile(const ListFileRecord& list) {
  if (list.Path.empty() || !list.Identity.Valid) return;
  FileIdentity now = IdentityOfFile(list.Path);
  if (!now.Valid || now.Device != list.Identity.Device || now.Inode != list.Identity.Inode) return;
  uint16_t code = DeleteFile(list.Path);
  if (code != ErrorNone) RuntimeErrorStop(code);
}

void LineBreakOrStop() {
  uint16_t code = ConsoleLineBreak();
  if (code != ErrorNone) RuntimeErrorStop(code);
}

// Writes text at the start of the row below the cursor's.
void WriteOnNextRow(int fg, const std::string& text) {
  LineBreakOrStop();
  uint8_t col, row, start, end;
  GetCursor(col, row, start, end);
  WriteAt(col, row, fg, 0, text);
}

// A beep, then up to 1.5 s of sleep, until a key waits: about one beep
// every 1.53 s. The key is left for QuitProgram to discard.
[[noreturn]] void RingAlarmUntilKey() {
  for (;;) {
    Beep();
    if (WaitForKey(1500)) QuitProgram();
  }
}

void RunUpload(int16_t protocol) {
  std::string templateText = TransferTemplate(1, protocol);
  Whistle(1);
  bool batch = protocol <= 2;
  ShowKeyHelp(batch ? 2 : 3);
  std::string picked = PickFiles(batch ? 30 : 25, batch);
  ListFileRecord list = ListFileOfPick(picked);
  Whistle(2);
  if (picked.empty()) return;
  std::string command = UploadCommandLine(templateText, picked);
  StartTransferScreen();
  CursorNormal();
  ChildOutcome outcome = RunCommand(InterpreterArgument(command));
  RemoveListFile(list);
  FinishTransfer(outcome);
}

// The file-name question of a download template with a caret. False when
// the user pressed Esc.
bool AskDownloadName(std::string& name) {
  Whistle(1);
  DrawPanel(17, 12, 64, 14, ColourTable[3], ColourTable[8], true);
  ShowKeyHelp(4);
  WriteAt(19, 13, ColourTable[7], ColourTable[8], "Enter name of file to download:");
  int16_t abort = 0;
  name.clear();
  EditLine(51, 13, 12, name, abort);
  Whistle(2);
  return abort == 0;
}

void RunDownload(int16_t protocol) {
  std::string command = TransferTemplate(2, protocol);
  CursorNormal();
  if (command.find('^') != std::string::npos) {
    std::string name;
    if (!AskDownloadName(name)) return;
    command = DownloadCommandLine(command, name);
  } else {
    Whistle(1);
  }
  StartTransferScreen();
  FinishTransfer(RunCommand(InterpreterArgument(command)));
}

}  // namespace

void RunTransfer(int16_t direction, int16_t protocol) {
  if (direction == 1) RunUpload(protocol);
  else RunDownload(protocol);
}

ChildOutcome RunCommand(const std::string& commandLine) {
  ChildOutcome outcome = RunProgram(EnvironmentVariable("COMSPEC"), commandLine);
  FlushKeyboard();
  return outcome;
}

void StartTransferScreen() {
  ClearScreen();
  WriteAt(1, 1, ColourTable[2], 0, "Start: " + TimeText());
  SetCursorPos(1, 2);
}

bool ShowTransferEnd(const ChildOutcome& outcome) {
  if (outcome.Started && outcome.ExitStatus != 0)
    WriteOnNextRow(ColourTable[2], "Transfer program ended with status " + IntText(outcome.ExitStatus) + ".");
  if (Settings.SoundAlarm.Equals("N")) return false;
  CursorHidden();
  WriteOnNextRow(ColourTable[2] + 128, "End: " + TimeText() + "   press a key...");
  return true;
}

void FinishTransfer(const ChildOutcome& outcome) {
  if (!ShowTransferEnd(outcome)) QuitProgram();
  RingAlarmUntilKey();
}
