#include "transfer/transfer.h"

#include "editors/edit_line.h"
#include "look/colours.h"
#include "look/settings.h"
#include "picker/pick_files.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "transfer/command_line.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_steps.h"

namespace {

// Deletes the list file only when it is still the one this upload wrote
// (same device and inode): never a user's own file of that name; then the
// private directory made for it, which is left alone while it holds anything.
void RemoveListFile(const PickedFiles& picked) {
  if (picked.ListFilePath.empty() || !picked.ListFile.Valid) return;
  FileIdentity now = IdentityOfFile(picked.ListFilePath);
  if (!now.Valid || now.Device != picked.ListFile.Device || now.Inode != picked.ListFile.Inode) return;
  uint16_t code = DeleteFile(picked.ListFilePath);
  if (code != ErrorNone) RuntimeErrorStop(code);
  if (!picked.ListDirectory.empty()) RemoveDirectory(picked.ListDirectory);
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
// every 1.53 s. The key is left for the exit sequence to discard.
void RingAlarmUntilKey() {
  for (;;) {
    Beep();
    if (WaitForKey(1500)) return;
  }
}

bool RunUpload(int16_t protocol) {
  std::string templateText = TransferTemplate(1, protocol);
  Whistle(WhistleRising);
  bool batch = protocol <= 2;
  ShowKeyHelp(batch ? HelpTagging : HelpSingle);
  PickedFiles picked = PickFiles(batch ? 30 : 25, batch);
  Whistle(WhistleFalling);
  if (picked.Text.empty()) return false;
  std::string command = UploadCommandLine(templateText, picked.Text);
  StartTransferScreen();
  CursorNormal();
  ChildOutcome outcome = RunCommand(InterpreterArgument(command));
  RemoveListFile(picked);
  FinishTransfer(outcome);
  return true;
}

// The file-name question of a download template with a caret. False when
// the user pressed Esc.
bool AskDownloadName(std::string& name) {
  Whistle(WhistleRising);
  DrawPanel(17, 12, 64, 14, ColourTable[ColourFrame], ColourTable[ColourPanel], true);
  ShowKeyHelp(HelpEditor);
  WriteAt(19, 13, ColourTable[ColourText], ColourTable[ColourPanel], "Enter name of file to download:");
  int16_t abort = 0;
  name.clear();
  EditLine(51, 13, 12, NameCapacity, name, abort);
  Whistle(WhistleFalling);
  return abort == 0;
}

bool RunDownload(int16_t protocol) {
  std::string command = TransferTemplate(2, protocol);
  CursorNormal();
  if (command.find('^') != std::string::npos) {
    std::string name;
    if (!AskDownloadName(name)) return false;
    command = DownloadCommandLine(command, name);
  } else {
    Whistle(WhistleRising);
  }
  StartTransferScreen();
  FinishTransfer(RunCommand(InterpreterArgument(command)));
  return true;
}

}  // namespace

bool RunTransfer(int16_t direction, int16_t protocol) {
  if (!TransferCanGo(direction, protocol)) return false;
  return direction == 1 ? RunUpload(protocol) : RunDownload(protocol);
}

ChildOutcome RunCommand(const std::string& commandLine) {
  ChildOutcome outcome = RunProgram(EnvironmentVariable("COMSPEC"), commandLine);
  FlushKeyboard();
  return outcome;
}

void StartTransferScreen() {
  ClearScreen();
  WriteAt(1, 1, ColourTable[ColourStamp], 0, "Start: " + TimeText());
  SetCursorPos(1, 2);
}

bool ShowTransferEnd(const ChildOutcome& outcome) {
  if (outcome.Started && outcome.ExitStatus != 0)
    WriteOnNextRow(ColourTable[ColourStamp],
                   "Transfer program ended with status " + IntText(outcome.ExitStatus) + ".");
  if (Settings.SoundAlarm.Equals("N")) return false;
  CursorHidden();
  WriteOnNextRow(ColourTable[ColourStamp] + 128, "End: " + TimeText() + "   press a key...");
  return true;
}

void FinishTransfer(const ChildOutcome& outcome) {
  if (ShowTransferEnd(outcome)) RingAlarmUntilKey();
}
