/*
 * Keeps the colour table every screen draws with, sounds the window sweeps and draws the key-help
 * line on row 25. Until SetColours runs, every ColourTable entry is zero; it settles an empty
 * monochrome answer and copies one of two sets into entries 1 to 8. ShowKeyHelp clears row 25,
 * then draws either the centred banner or one of four help tables through DrawHelp.
 */
#include "look/colours.h"

#include <string>

#include "look/settings.h"
#include "platform/platform.h"
#include "screen/video.h"

uint8_t ColourTable[9];

const char* const TitleBanner = "Porthaul 6.0  A full-screen front end for your file-transfer tools";

namespace {

// Entry 0 of each set is never copied; entries 1 to 8 line up with the Colour constants, so
// ColourSet[ColourFrame] is 14.
constexpr uint8_t ColourSet[9] = {0, 4, 14, 14, 15, 4, 11, 15, 1};
constexpr uint8_t MonochromeSet[9] = {0, 7, 7, 0, 7, 0, 0, 0, 7};

struct HelpPiece {
  uint8_t Column;
  const char* Text;
  bool KeyName;  // ColourFrame when a key name, ColourText when its action
};

// Key names and actions of the help-line modes 2 to 5, by column.
const HelpPiece TaggingHelp[] = {{2, "\x18/\x19/PGUP/DN", true},
                                 {13, "=Cursor", false},
                                 {22, "SPACE", true},
                                 {27, "=Tag", false},
                                 {33, "DEL", true},
                                 {36, "=Untag", false},
                                 {44, "\x11\xD9", true},
                                 {46, "=Accept", false},
                                 {55, "ESC", true},
                                 {58, "=Abort", false},
                                 {66, "A..Z", true},
                                 {70, "=New Drive", false}};
const HelpPiece SingleHelp[] = {{9, "\x18/\x19/PGUP/DN", true},
                                {20, "=Cursor", false},
                                {31, "\x11\xD9", true},
                                {33, "=Accept", false},
                                {44, "ESC", true},
                                {47, "=Abort", false},
                                {57, "A..Z", true},
                                {61, "=New Drive", false}};
const HelpPiece EditorHelp[] = {{4, "\x1B/\x1A/HOME/END", true},
                                {16, "=Cursor", false},
                                {26, "DEL/BKSP", true},
                                {34, "=Delete", false},
                                {44, "INS", true},
                                {47, "=Insert", false},
                                {57, "\x11\xD9", true},
                                {59, "=Accept", false},
                                {69, "ESC", true},
                                {72, "=Abort", false}};
const HelpPiece FormHelp[] = {{4, "\x18/\x19", true}, {7, "=Next", false},    {15, "ALT-E", true},
                              {20, "=Erase", false},  {29, "DEL", true},      {32, "=Delete", false},
                              {42, "INS", true},      {45, "=Insert", false}, {55, "ESC", true},
                              {58, "=Abort", false},  {67, "END", true},      {70, "=Accept", false}};

// Key-name pieces must come in rising column order, each ending before the next begins: resize
// pads with blanks up to the next name's offset from the first column, and would cut a longer name
// short. In TaggingHelp, first is 2, so the 11-character arrow name gets nine blanks and SPACE
// starts at offset 20, column 22. Blanks that no action covers keep the frame colour.
template <size_t N>
void DrawHelp(const HelpPiece (&pieces)[N]) {
  // First the key names as one text with blanks between them, then each
  // action over the blanks that follow its key name.
  std::string names;
  uint8_t first = pieces[0].Column;
  for (const HelpPiece& piece : pieces) {
    if (!piece.KeyName) continue;
    names.resize(piece.Column - first, ' ');
    names += piece.Text;
  }
  WriteAt(first, 25, ColourTable[ColourFrame], ColourTable[ColourPanel], names);
  for (const HelpPiece& piece : pieces)
    if (!piece.KeyName)
      WriteAt(piece.Column, 25, ColourTable[ColourText], ColourTable[ColourPanel], piece.Text);
}

}  // namespace

void SetColours() {
  // Only an empty answer is filled; a stored Y or N stays, whatever the display.
  if (Settings.MonochromeDisplay.Length == 0)
    Settings.MonochromeDisplay.Assign(VideoSegment == ColourSegment ? "N" : "Y");
  // Only exactly N picks the colour set; Y or any other text gives monochrome.
  const uint8_t* set = Settings.MonochromeDisplay.Equals("N") ? ColourSet : MonochromeSet;
  for (int entry = ColourBorder; entry <= ColourPanel; ++entry) ColourTable[entry] = set[entry];
}

void Whistle(uint8_t kind) {
  // When silenced, the speaker is not even stopped.
  if (Settings.WindowWhistles.Equals("N")) return;
  if (kind == WhistleRising) {
    // The do-while sounds 1000 first and ends after 3490: 167 tones in steps of 15.
    unsigned frequency = 1000;
    do {
      ToneOn(frequency);
      frequency += 15;
    } while (frequency < 3500);
  } else if (kind == WhistleFalling) {
    // Down to 605, the last value above 600: 174 tones.
    unsigned frequency = 3200;
    do {
      ToneOn(frequency);
      frequency -= 15;
    } while (frequency > 600);
  }
  // Reached for every kind while whistles are on, so an unknown kind only stops the speaker.
  ToneOff();
}

void ShowKeyHelp(uint8_t mode) {
  // Clearing first means an unknown mode leaves row 25 blank, and columns outside the pieces keep
  // the panel background.
  ClearLine(25, ColourTable[ColourText], ColourTable[ColourPanel]);
  switch (mode) {
    case HelpBanner: WriteCentred(25, ColourTable[ColourFrame], ColourTable[ColourPanel], TitleBanner); break;
    case HelpTagging: DrawHelp(TaggingHelp); break;
    case HelpSingle: DrawHelp(SingleHelp); break;
    case HelpEditor: DrawHelp(EditorHelp); break;
    case HelpForm: DrawHelp(FormHelp); break;
    default: break;
  }
}
