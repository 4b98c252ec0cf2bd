#include "shell/program.h"

#include <cstdio>
#include <cstring>

#include "config/configure.h"
#include "look/colours.h"
#include "look/settings.h"
#include "menu/menu.h"
#include "platform/platform.h"
#include "platform/type_ahead.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "transfer/transfer.h"

BoundedString<20> MenuText[22];
uint8_t TopItemNumber = 0;
uint8_t SubItemNumber = 0;
BoundedString<15> KeyArgument;

namespace {

const char* const VersionText = "Porthaul 6.0\n";
const char* const UsageText =
    "Porthaul 6.0: a full-screen, menu-driven front end for file-transfer\n"
    "protocol programs (sz/rz and the like), run from your communications program.\n"
    "\n"
    "Usage: porthaul [KEYS]\n"
    "       porthaul --help | --version\n"
    "\n"
    "KEYS, cut to 15 characters, are fed to the menus as if typed: for example\n"
    "\"porthaul UZ\" opens Upload and chooses Zmodem. The configuration is kept\n"
    "inside the program file and changed through the Configure menu.\n"
    "\n"
    "Terminals: 80 x 24 or larger (a larger window shows the screen centred),\n"
    "any TERM known to terminfo. In a UTF-8 locale the screen shows the PC's\n"
    "characters; in any other locale (LANG=C, a serial console) frames use the\n"
    "terminal's line-drawing set and other signs ASCII stand-ins. Ctrl-L redraws\n"
    "the screen; ESCDELAY sets the wait for a lone Esc in milliseconds (40).\n";

// "--help" and "--version" as the whole of argument 1: print and leave.
bool AnswersInformationalArgument(int argumentCount, char** arguments) {
  if (argumentCount < 2 || arguments[1] == nullptr) return false;
  const char* text = nullptr;
  if (std::strcmp(arguments[1], "--help") == 0) text = UsageText;
  if (std::strcmp(arguments[1], "--version") == 0) text = VersionText;
  if (text == nullptr) return false;
  std::fputs(text, stdout);
  std::fflush(stdout);
  return true;
}

// Entries 4-6 and 10-12: a blank, the name padded to 6, a blank.
std::string ProtocolEntry(const UserProtocol& protocol) {
  return " " + PadRight(protocol.Name.Text(), 6, ' ') + " ";
}

void StuffArgumentKeys() {
  if (ArgumentCount() < 1) return;
  KeyArgument.Assign(Argument(1));
  for (char character : KeyArgument.Text()) StuffKey(static_cast<uint8_t>(character));
}

void DrawDesktop() {
  FillPattern(2, 5, 79, 23, 7, 0, static_cast<char>(176));
  HorizontalLine(1, 80, 4, ColourTable[ColourBorder], 0, LineLowerHalf);
  VerticalLine(1, 5, 23, ColourTable[ColourBorder], 0, LineFullBlock);
  VerticalLine(80, 5, 23, ColourTable[ColourBorder], 0, LineFullBlock);
  HorizontalLine(1, 80, 24, ColourTable[ColourBorder], 0, LineUpperHalf);
}

void Dispatch(uint8_t top, uint8_t sub) {
  switch (top) {
    case 1:
    case 2:
      if (RunTransfer(top, sub)) QuitProgram();  // a transfer that has run ends the program
      break;
    case 3:
      Configure(sub);
      BuildMenuText();
      SetColours();
      break;
    case 5: SystemItem(sub); break;
    case 6: QuitProgram();
    default: break;
  }
}

}  // namespace

int RunPorthaul(int argumentCount, char** arguments) {
  if (AnswersInformationalArgument(argumentCount, arguments)) return 0;
  StartProgram(argumentCount, arguments);
  for (;;) MainLoopPass();
}

void StartProgram(int argumentCount, char** arguments) {
  StartConsoleRuntime(argumentCount, arguments);
  DetectVideo();
  StartWindows();
  StartInput();
  StartMenu();
  ClampSettings(Settings);  // a damaged block can never overflow a field
  BuildMenuText();
  SetColours();
  StuffArgumentKeys();
  Whistle(WhistleRising);
}

void MainLoopPass() {
  EnterFullScreen();  // back from console output to the full-screen view
  RetraceWait = 0;
  CursorHidden();
  TopItemNumber = 1;
  SubItemNumber = 0;
  ShowKeyHelp(HelpBanner);
  DrawDesktop();
  RunMenu(MenuText, TopItemNumber, SubItemNumber);
  Dispatch(TopItemNumber, SubItemNumber);
}

void StuffKey(uint8_t code) {
  uint16_t tail = ReadBiosWord(TypeAheadTailOffset);
  BiosDataArea[tail] = code;
  BiosDataArea[tail + 1] = 1;
  tail = static_cast<uint16_t>(tail + 2);
  if (tail > 60) tail = 30;
  WriteBiosWord(TypeAheadTailOffset, tail);
}

void QuitProgram() {
  FlushKeyboard();
  CursorNormal();
  ClearScreenForExit();
  StuffKey(0);
  Whistle(WhistleFalling);
  EndProgram(0);
}

void BuildMenuText() {
  for (BoundedString<20>& entry : MenuText) {
    entry.Length = 0;
    std::memset(entry.Chars, ' ', sizeof entry.Chars);
  }
  const char* const fixed[22] = {"|Upload",    " Zmodem ",    " Ymodem ",    nullptr, nullptr,
                                 nullptr,      "|Download",   " Zmodem ",    " Ymodem ",
                                 nullptr,      nullptr,       nullptr,       "|Configure",
                                 " Uploads   ", " Downloads ", " Other     ", "|Information",
                                 "|System",    " Shell   ",   " Command ",   "|Quit",
                                 "||"};
  for (int entry = 0; entry < 22; ++entry)
    if (fixed[entry] != nullptr) MenuText[entry].Assign(fixed[entry]);
  for (int i = 0; i < 3; ++i) {
    MenuText[3 + i].Assign(ProtocolEntry(Settings.UploadProtocols[i]));
    MenuText[9 + i].Assign(ProtocolEntry(Settings.DownloadProtocols[i]));
  }
}
