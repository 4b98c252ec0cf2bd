#include "transfer/dos_gateway.h"

#include "editors/edit_line.h"
#include "look/colours.h"
#include "look/settings.h"
#include "picker/pick_files.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "transfer/command_line.h"
#include "transfer/shell_quote.h"
#include "transfer/transfer.h"

namespace {

// 44 characters; "exit" is the word that leaves a POSIX shell.
const char* const GatewayTitle = "Porthaul DOS Gateway. Type \"exit\" to return.";
const char* const CommandPrompt = "Enter DOS command. Embedded caret(s) [^] will be replaced by filename.";

// The command line typed in the DOS command window. False on Esc.
bool AskCommand(std::string& command) {
  OpenWindow(4, 12, 78, 15, ColourTable[ColourFrame], ColourTable[ColourPanel]);
  WriteAt(6, 13, ColourTable[ColourText], ColourTable[ColourPanel], CommandPrompt);
  ShowKeyHelp(HelpEditor);
  CursorNormal();
  int16_t abort = 0;
  command.clear();
  EditLine(6, 14, 71, CommandCapacity, command, abort);
  CloseWindow(true);
  return abort == 0;
}

// One pick for every caret typed, left to right; a caret inside a picked
// name is not one of them. False when a pick is cancelled.
bool FillCarets(std::string& command) {
  size_t from = 0;
  while (command.find('^', from) != std::string::npos) {
    Whistle(WhistleRising);
    std::string picked = PickFiles(7, false).Text;
    if (picked.empty()) return false;
    from = SubstituteCaretFrom(command, from, QuoteForShell(picked));
  }
  return true;
}

void WaitForKeyAfterCommand() {
  CursorHidden();
  uint16_t code = ConsoleLineBreak();
  if (code != ErrorNone) RuntimeErrorStop(code);
  uint8_t col, row, start, end;
  GetCursor(col, row, start, end);
  WriteAt(1, row, ColourTable[ColourStamp] + 128, 0, "press a key...");
  WaitForKey(-1);
  FlushKeyboard();
}

}  // namespace

void SystemItem(int16_t item) {
  if (item == 1) DosGateway();
  if (item == 2) DosCommand();
}

void DosGateway() {
  Whistle(WhistleRising);
  ClearScreen();
  CursorNormal();
  WriteAt(1, 1, ColourTable[ColourStamp], 0, GatewayTitle);
  SetCursorPos(1, 2);  // the shell's prompt goes below the title
  RunCommand("");
  Whistle(WhistleFalling);
}

void DosCommand() {
  Whistle(WhistleRising);
  std::string command;
  if (!AskCommand(command) || !FillCarets(command)) {
    Whistle(WhistleFalling);
    return;
  }
  Whistle(WhistleFalling);
  ClearScreen();
  RunCommand(InterpreterArgument(command));
  WaitForKeyAfterCommand();
  Whistle(WhistleFalling);
}
