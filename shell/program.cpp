/*
 * Runs the program. RunPorthaul reads the command line and answers help, version or an unknown
 * option on the standard streams before the screen is touched. Otherwise StartProgram sets up the
 * console, video, windows, input, menu, settings and colours, and stuffs any key word from the
 * command line into the BIOS type-ahead buffer, where the menu reads it as typed input.
 * MainLoopPass then repeats without end: it redraws the desktop, runs the menu and dispatches the
 * choice to transfers, configuration, system items or quitting. BuildMenuText fills the shared
 * MenuText entries from fixed labels and the protocol names in Settings.
 */
#include "shell/program.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
#include "transfer/dos_gateway.h"
#include "transfer/transfer.h"

BoundedString<20> MenuText[22];
// Holds at most 15 characters, so longer key words are cut.
BoundedString<15> KeyArgument;

namespace {

const char* const VersionText = "Porthaul 6.0\n";
const char* const UsageText =
    "Porthaul 6.0: a full-screen, menu-driven front end for file-transfer\n"
    "protocol programs (sz/rz and the like), run from your communications program.\n"
    "\n"
    "Usage: porthaul [--] [KEYS]\n"
    "       porthaul -h | --help | -V | --version\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of the options: KEYS may then start with \"-\"\n"
    "\n"
    "KEYS, cut to 15 characters, are fed to the menus as if typed: for example\n"
    "\"porthaul UZ\" opens Upload and chooses Zmodem. The configuration is kept\n"
    "inside the program file and changed through the Configure menu.\n"
    "\n"
    "Terminals: 80 x 23 or larger (a larger window shows the screen centred),\n"
    "any TERM known to terminfo. In a UTF-8 locale the screen shows the PC's\n"
    "characters; in any other locale (LANG=C, a serial console) frames use the\n"
    "terminal's line-drawing set and other signs ASCII stand-ins. Ctrl-L redraws\n"
    "the screen; ESCDELAY sets the wait for a lone Esc in milliseconds (40).\n"
    "\n"
    "Links: inside tmux 3.3 or later Zmodem uploads go out through tmux's\n"
    "passthrough; downloads and the other uploads cannot pass tmux, and nothing\n"
    "passes mosh: choosing them says so on the bottom row. GNU screen with its\n"
    "Zmodem support passes everything.\n"
    "\n"
    "See porthaul(1).\n";

const char* const TryHelpText = "Try 'porthaul --help' for more information.\n";

// The answer to an option: printed before the terminal is touched.
int PrintAndLeave(std::FILE* stream, const std::string& first, const char* text, int status) {
  std::fputs(first.c_str(), stream);
  std::fputs(text, stream);
  // Flushed so nothing is left buffered once the caller has the status.
  std::fflush(stream);
  return status;
}

// Entries 4-6 and 10-12: a blank, the name padded to 6, a blank.
std::string ProtocolEntry(const UserProtocol& protocol) {
  // A name of "SEA" gives " SEA    ", eight characters like " Zmodem ". PadRight never cuts, so a
  // name longer than six makes a longer entry.
  return " " + PadRight(protocol.Name.Text(), 6, ' ') + " ";
}

void StuffArgumentKeys() {
  std::vector<std::string> words;
  // Argument reads from the console runtime, so this must run after StartConsoleRuntime; the words
  // are then parsed again by the same rules RunPorthaul used.
  for (int number = 1; number <= ArgumentCount(); ++number) words.push_back(Argument(number));
  CommandLine line = ReadCommandLine(words);
  if (!line.HasKeys) return;
  KeyArgument.Assign(line.Keys);
  // Each key goes into the type-ahead buffer in order, so RunMenu reads them first key first.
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
      // Configure may change protocol names and colours, so the menu text and colour table are
      // rebuilt before the next pass.
      BuildMenuText();
      SetColours();
      break;
    case 5: SystemItem(sub); break;
    case 6: QuitProgram();
    default: break;
  }
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  // Every branch below either returns or sets a request or keys, so only the first word counts, or
  // the word after "--". For example, ["-V", "-h"] shows the version, ["--", "-x"] takes "-x" as
  // keys, and ["--"] alone runs with no keys.
  for (size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (word == "--") {
      line.HasKeys = index + 1 < words.size();
      if (line.HasKeys) line.Keys = words[index + 1];
      return line;
    }
    if (word == "-h" || word == "--help") line.Request = CommandLineRequest::ShowUsage;
    else if (word == "-V" || word == "--version") line.Request = CommandLineRequest::ShowVersion;
    else if (!word.empty() && word[0] == '-') {
      line.Request = CommandLineRequest::RefuseOption;
      line.Option = word;
    } else {
      line.HasKeys = true;
      line.Keys = word;
    }
    if (line.Request != CommandLineRequest::RunInterface || line.HasKeys) return line;
  }
  return line;
}

int RunPorthaul(int argumentCount, char** arguments) {
  std::vector<std::string> words;
  // Index 0 is the program name, and a null entry ends the list early.
  for (int index = 1; index < argumentCount && arguments[index] != nullptr; ++index)
    words.push_back(arguments[index]);
  CommandLine line = ReadCommandLine(words);
  switch (line.Request) {
    case CommandLineRequest::ShowUsage: return PrintAndLeave(stdout, "", UsageText, 0);
    case CommandLineRequest::ShowVersion: return PrintAndLeave(stdout, "", VersionText, 0);
    case CommandLineRequest::RefuseOption:
      return PrintAndLeave(stderr, "porthaul: unknown option " + line.Option + "\n", TryHelpText, 2);
    case CommandLineRequest::RunInterface: break;
  }
  StartProgram(argumentCount, arguments);
  // The loop has no exit of its own; RunPorthaul returns only for the options handled above.
  for (;;) MainLoopPass();
}

void StartProgram(int argumentCount, char** arguments) {
  // The order matters. The console runtime comes before anything reads arguments or the screen,
  // and DetectVideo comes before any cursor shape, since shapes depend on VideoSegment.
  // ClampSettings runs before BuildMenuText reads Settings, and the keys are stuffed last so they
  // wait for the first RunMenu.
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
  ShowKeyHelp(HelpBanner);
  DrawDesktop();
  // Each pass starts the menu at top item 1.
  MenuChoice choice = RunMenu(MenuText, 1);
  Dispatch(choice.Top, choice.Sub);
}

void StuffKey(uint8_t code) {
  // Each slot is two bytes: the code and a second byte set to 1. The tail advances by 2 and wraps
  // back to TypeAheadFirstSlot once it passes TypeAheadLastSlot, so a tail at the last slot moves
  // to the first.
  uint16_t tail = ReadBiosWord(TypeAheadTailOffset);
  BiosDataArea[tail] = code;
  BiosDataArea[tail + 1] = 1;
  tail = static_cast<uint16_t>(tail + 2);
  if (tail > TypeAheadLastSlot) tail = TypeAheadFirstSlot;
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
  // Every entry is emptied and blanked first, so nothing from an earlier build survives in any of
  // the 22 entries.
  for (BoundedString<20>& entry : MenuText) {
    entry.Length = 0;
    std::memset(entry.Chars, ' ', sizeof entry.Chars);
  }
  const char* const fixed[22] = {
      "|Upload",    " Zmodem ",    " Ymodem ",    nullptr,       nullptr,        nullptr,
      "|Download",  " Zmodem ",    " Ymodem ",    nullptr,       nullptr,        nullptr,
      "|Configure", " Uploads   ", " Downloads ", " Other     ", "|Information", "|System",
      " Shell   ",  " Command ",   "|Quit",       "||"};
  for (int entry = 0; entry < 22; ++entry)
    if (fixed[entry] != nullptr) MenuText[entry].Assign(fixed[entry]);
  // Protocols 0..2 fill entries 3..5 under Upload and 9..11 under Download, which are the null
  // slots of the fixed table.
  for (int i = 0; i < 3; ++i) {
    MenuText[3 + i].Assign(ProtocolEntry(Settings.UploadProtocols[i]));
    MenuText[9 + i].Assign(ProtocolEntry(Settings.DownloadProtocols[i]));
  }
}
