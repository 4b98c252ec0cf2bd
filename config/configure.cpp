#include "config/configure.h"

#include <cstdint>
#include <string>

#include "config/settings_store.h"
#include "editors/form.h"
#include "look/colours.h"
#include "look/settings.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

// The templates of the three forms, built at the start of every Configure.
struct FormTemplates {
  std::string CommandLine;      // 70 input positions
  std::string ProtocolCommand;  // 62
  std::string Directory;        // 44, stored as typed: a path keeps its case
  std::string ProtocolName;     // 6, though a name holds 7
  std::string YesNo;            // one "%"
};

FormTemplates BuildTemplates() {
  return {RepeatChar(70, TemplateAsTyped), RepeatChar(62, TemplateAsTyped), RepeatChar(44, TemplateAsTyped),
          RepeatChar(6, TemplateAsTyped), RepeatChar(1, TemplateYesNo)};
}

struct Label {
  uint8_t Column;
  uint8_t Row;
  const char* Text;
};

const Label UploadLabels[] = {
    {6, 11, "Zmodem Upload Commandline:"},
    {6, 13, "Ymodem Upload Commandline:"},
    {6, 15, "Name 1:"},
    {14, 15, "User Defined Protocol 1 Upload Commandline:"},
    {6, 17, "Name 2:"},
    {14, 17, "User Defined Protocol 2 Upload Commandline:"},
    {6, 19, "Name 3:"},
    {14, 19, "User Defined Protocol 3 Upload Commandline:"},
};

const Label DownloadLabels[] = {
    {6, 11, "Zmodem Download Commandline:"},
    {6, 13, "Ymodem Download Commandline:"},
    {6, 15, "Name 1:"},
    {14, 15, "User Defined Protocol 1 Download Commandline:"},
    {6, 17, "Name 2:"},
    {14, 17, "User Defined Protocol 2 Download Commandline:"},
    {6, 19, "Name 3:"},
    {14, 19, "User Defined Protocol 3 Download Commandline:"},
};

const Label OtherLabels[] = {
    {19, 11, "Default Upload Directory:"},
    {19, 13, "Sound alarm on transfer completions? [y/n]"},
    {19, 14, "Should screen display in monochrome? [y/n]"},
    {19, 15, "Should Porthaul use window whistles? [y/n]"},
};

template <size_t N>
void WriteLabels(const Label (&labels)[N]) {
  for (const Label& label : labels)
    WriteAt(label.Column, label.Row, ColourTable[ColourText], ColourTable[ColourPanel], label.Text);
}

// Fields 1 to count linked into a ring.
uint8_t PreviousInRing(uint8_t number, uint8_t count) { return number == 1 ? count : number - 1; }
uint8_t NextInRing(uint8_t number, uint8_t count) { return number == count ? 1 : number + 1; }

// The Uploads and Downloads forms: two command lines, then three protocols
// of a name and a command, each field on the row below its label.
template <size_t N>
void SetUpTransferForm(BoundedString<70>& zmodem, BoundedString<70>& ymodem, UserProtocol (&protocols)[3],
                       const FormTemplates& templates, const Label (&labels)[N]) {
  BeginForm(8);
  AddField(1, 8, 2, 6, 12, zmodem, templates.CommandLine);
  AddField(2, 1, 3, 6, 14, ymodem, templates.CommandLine);
  for (uint8_t i = 0; i < 3; ++i) {
    auto name = static_cast<uint8_t>(3 + 2 * i);
    auto command = static_cast<uint8_t>(name + 1);
    auto row = static_cast<uint8_t>(16 + 2 * i);
    AddField(name, PreviousInRing(name, 8), NextInRing(name, 8), 6, row, protocols[i].Name,
             templates.ProtocolName);
    AddField(command, PreviousInRing(command, 8), NextInRing(command, 8), 14, row, protocols[i].Command,
             templates.ProtocolCommand);
  }
  DrawPanel(4, 10, 77, 21, ColourTable[ColourFrame], ColourTable[ColourPanel], true);
  WriteLabels(labels);
}

// An empty default upload directory becomes the current directory, but only
// when the whole path fits: a cut path would name another directory.
void FillDefaultUploadDirectory() {
  BoundedString<44>& directory = Settings.DefaultUploadDirectory;
  if (directory.Length != 0) return;
  std::string current;
  if (GetCurrentDirectory(current) == ErrorNone && !current.empty() && current.size() <= 44)
    directory.Assign(current);
}

void SetUpOtherForm(const FormTemplates& templates) {
  BeginForm(4);
  FillDefaultUploadDirectory();
  AddField(1, 4, 2, 19, 12, Settings.DefaultUploadDirectory, templates.Directory);
  AddField(2, 1, 3, 62, 13, Settings.SoundAlarm, templates.YesNo);
  AddField(3, 2, 4, 62, 14, Settings.MonochromeDisplay, templates.YesNo);
  AddField(4, 3, 1, 62, 15, Settings.WindowWhistles, templates.YesNo);
  DrawPanel(17, 10, 64, 16, ColourTable[ColourFrame], ColourTable[ColourPanel], true);
  WriteLabels(OtherLabels);
}

void SetUpForm(int form, const FormTemplates& templates) {
  if (form == 1)
    SetUpTransferForm(Settings.ZmodemUploadCommand, Settings.YmodemUploadCommand, Settings.UploadProtocols,
                      templates, UploadLabels);
  else if (form == 2)
    SetUpTransferForm(Settings.ZmodemDownloadCommand, Settings.YmodemDownloadCommand,
                      Settings.DownloadProtocols, templates, DownloadLabels);
  else SetUpOtherForm(templates);
}

// Whatever the form did, the answers are "Y" or "N", and the monochrome
// answer may also be empty (the display decides).
void TidyAnswers() {
  if (!Settings.SoundAlarm.Equals("N")) Settings.SoundAlarm.Assign("Y");
  BoundedString<2>& monochrome = Settings.MonochromeDisplay;
  if (monochrome.Length == 0 || (monochrome.Chars[0] != 'N' && monochrome.Chars[0] != 'Y'))
    monochrome.Assign("");
  if (!Settings.WindowWhistles.Equals("N")) Settings.WindowWhistles.Assign("Y");
}

// Asks on row 25 and reads one key from the keyboard alone (no mouse). An
// extended key is taken whole, so no scan code is left for the menu bar.
// True unless the answer is "n", "N" or Esc.
bool AskToSave() {
  ClearLine(25, ColourTable[ColourText], ColourTable[ColourPanel]);
  WriteAt(22, 25, ColourTable[ColourText], ColourTable[ColourPanel], "Save configuration to disk? [y/n]");
  WriteAt(56, 25, ColourTable[ColourFrame], ColourTable[ColourPanel], "Yes");
  SetCursorPos(56, 25);
  Beep();
  uint8_t character = 0;
  uint8_t scanCode = 0;
  TakeKey(character, scanCode);
  Whistle(WhistleFalling);
  return character != 'n' && character != 'N' && character != 27;
}

}  // namespace

void Configure(int form) {
  if (form < 1 || form > 3) return;
  FormTemplates templates = BuildTemplates();
  ShowKeyHelp(HelpForm);
  SetUpForm(form, templates);
  Whistle(WhistleRising);
  int16_t abort = 0;
  EditForm(abort);
  EndForm();
  TidyAnswers();
  if (abort != 0) {
    Whistle(WhistleFalling);
    return;
  }
  if (AskToSave()) SaveSettings();
}

namespace {

// One line on row 25, cut in the middle of the reason when it is too long.
std::string SaveFailureLine(const std::string& reason) {
  const std::string head = "Settings not saved: ";
  const std::string tail = ". Press a key.";
  const size_t room = 78 - head.size() - tail.size();
  std::string shown = reason;
  if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
  return head + shown + tail;
}

// A program file the user may not replace (a system-wide install): the
// way to settings of one's own.
const char* const PrivateCopyAdvice =
    "Keep a private copy: copy porthaul into your own directory, e.g. ~/.local/bin";

}  // namespace

bool SaveSettings() {
  std::string reason;
  uint16_t code = ErrorNone;
  if (StoreIntoProgramFile(&Settings, sizeof Settings, reason, code)) return true;
  if (code == ErrorAccessDenied) {
    ClearLine(24, ColourTable[ColourText], ColourTable[ColourPanel]);
    WriteAt(2, 24, ColourTable[ColourText], ColourTable[ColourPanel], PrivateCopyAdvice);
  }
  ClearLine(25, ColourTable[ColourText], ColourTable[ColourPanel]);
  WriteAt(2, 25, ColourTable[ColourText], ColourTable[ColourPanel], SaveFailureLine(reason));
  ReadKeyCode();
  return false;
}
