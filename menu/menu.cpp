/*
 * Turns the caller's 22-entry menu text into at most six titles with up to five sub-items each,
 * draws the bar, then reads key codes until a choice is made or the menu is left. All state lives
 * in one MenuState on RunMenu's stack. ActOnKey passes each code to a helper that redraws what it
 * touches and opens or closes windows. PulledDown separates bar mode, where Down opens a box, from
 * drop-down mode, which Left and Right carry to the next item. Item 4 shows the Information window
 * instead of a box.
 */
#include "menu/menu.h"

#include <cstring>
#include <string>

#include "look/colours.h"
#include "menu/information.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr int MaxTopItems = 6;
constexpr int MaxSubItems = 5;
constexpr int InformationItem = 4;
constexpr char BoxJoint = static_cast<char>(203);  // the "╦" joining a box to the bar
constexpr char RightPointer = static_cast<char>(16);
constexpr char LeftPointer = static_cast<char>(17);

struct MenuRecord {
  BoundedString<20> Title;                  // the entry without its leading "|"
  BoundedString<20> SubItems[MaxSubItems];  // whole entries, blanks included
  uint8_t Count;                            // 0 to 5
  uint8_t Width;                            // length of the longest sub-item
};

// State of one RunMenu call, on its stack.
struct MenuState {
  MenuRecord Records[MaxTopItems];
  int TopItems;     // number of top items
  uint8_t Top;      // the top item in use, 1 to TopItems; 0 when left
  uint8_t Sub;      // the highlighted entry of its box, from 1; 0 none
  bool PulledDown;  // drop-down mode
  bool Done;        // a choice made or the menu left
};

// Valid only while Top is 1 to TopItems; once Leave sets it to 0, the loop ends before any further
// call.
MenuRecord& Current(MenuState& menu) { return menu.Records[menu.Top - 1]; }

// Left column of an item's box; only items 1, 2, 3 and 5 have boxes.
int BoxLeft(int item) {
  // Items 4 and 6 answer 0, which AddSubItem takes to mean no box.
  switch (item) {
    case 1: return 4;
    case 2: return 16;
    case 3: return 28;
    case 5: return 58;
    default: return 0;
  }
}

template <int Capacity>
void Blank(BoundedString<Capacity>& text) {
  text.Length = 0;
  std::memset(text.Chars, ' ', sizeof text.Chars);
}

// Sub-items of items without a box are dropped, and a sub-item too wide for
// the screen is cut, so a MenuText outside the limits cannot draw off-screen.
void AddSubItem(MenuRecord& record, int item, const BoundedString<20>& entry) {
  if (BoxLeft(item) == 0 || record.Count >= MaxSubItems) return;
  BoundedString<20>& sub = record.SubItems[record.Count++];
  // 77 - left keeps a box inside 80 columns. For item 5 at left 58 the limit is 19, giving a right
  // edge of 58 + 19 + 3 = 80.
  sub.Assign(CutTo(entry.Text(), static_cast<size_t>(77 - BoxLeft(item))));
  if (sub.Length > record.Width) record.Width = sub.Length;
}

void ParseMenuText(MenuState& menu, const BoundedString<20> (&menuText)[22]) {
  for (MenuRecord& record : menu.Records) {
    Blank(record.Title);
    for (BoundedString<20>& sub : record.SubItems) Blank(sub);
    record.Count = 0;
    record.Width = 0;
  }
  menu.TopItems = 0;
  for (const BoundedString<20>& entry : menuText) {
    std::string text = entry.Text();
    // Parsing ends at "||", at the 22nd entry or at a seventh title.
    if (text == "||") return;
    // Entries before the first title are skipped; an empty entry after one becomes a blank
    // sub-item.
    if (!text.empty() && text[0] == '|') {
      if (menu.TopItems == MaxTopItems) return;
      menu.Records[menu.TopItems++].Title.Assign(text.substr(1));
    } else if (menu.TopItems > 0) {
      AddSubItem(menu.Records[menu.TopItems - 1], menu.TopItems, entry);
    }
  }
}

// Position (from 1) of the first "A".."Z" before the last character, else
// of the last character; 0 for an empty text.
int HotPosition(const std::string& text) {
  // The last character is never tried as a capital. In " abcdeW " the W at 7 wins; " xyz    "
  // falls through to position 8, a blank.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') return static_cast<int>(i) + 1;
  return static_cast<int>(text.size());
}

char HotLetter(const std::string& text) {
  int position = HotPosition(text);
  return position == 0 ? '\0' : text[position - 1];
}

int TopItemColumn(MenuState& menu, int item) {
  int column = 7;
  // Titles sit five columns apart from column 7: Upload at 7, Download at 7 + 6 + 5 = 18,
  // Configure at 18 + 8 + 5 = 31.
  for (int n = 1; n < item; ++n) column += menu.Records[n - 1].Title.Length + 5;
  return column;
}

void DrawTopItem(MenuState& menu, int item, bool highlighted) {
  std::string title = menu.Records[item - 1].Title.Text();
  int column = TopItemColumn(menu, item);
  if (highlighted) {
    WriteAt(static_cast<uint8_t>(column), 2, ColourTable[ColourHighlight], ColourTable[ColourHighlightBack],
            title);
    return;
  }
  WriteAt(static_cast<uint8_t>(column), 2, ColourTable[ColourText], ColourTable[ColourPanel], title);
  int hot = HotPosition(title);
  if (hot > 0)
    WriteAt(static_cast<uint8_t>(column + hot - 1), 2, ColourTable[ColourHotLetter], ColourTable[ColourPanel],
            title.substr(static_cast<size_t>(hot - 1), 1));
}

void DrawMenuBar(MenuState& menu) {
  DrawPanel(1, 1, 80, 3, ColourTable[ColourFrame], ColourTable[ColourPanel], false);
  for (int item = 1; item <= menu.TopItems; ++item) DrawTopItem(menu, item, false);
  DrawTopItem(menu, menu.Top, true);
}

void DrawSubItem(MenuState& menu, int k, bool highlighted) {
  std::string text = Current(menu).SubItems[k - 1].Text();
  int left = BoxLeft(menu.Top);
  auto row = static_cast<uint8_t>(k + 3);
  if (highlighted) {
    // The pointers frame the text from left + 1; the text is then rewritten from left + 2 in the
    // highlight colour, leaving the pointers in theirs.
    WriteAt(static_cast<uint8_t>(left + 1), row, ColourTable[ColourStamp], ColourTable[ColourHighlightBack],
            RightPointer + text + LeftPointer);
    WriteAt(static_cast<uint8_t>(left + 2), row, ColourTable[ColourHighlight],
            ColourTable[ColourHighlightBack], text);
    return;
  }
  // The blank on each side wipes a former highlight's pointers. The leading blank also puts the
  // hot letter at left + 1 + hot.
  WriteAt(static_cast<uint8_t>(left + 1), row, ColourTable[ColourText], ColourTable[ColourPanel],
          " " + text + " ");
  int hot = HotPosition(text);
  if (hot > 0)
    WriteAt(static_cast<uint8_t>(left + 1 + hot), row, ColourTable[ColourHotLetter], ColourTable[ColourPanel],
            text.substr(static_cast<size_t>(hot - 1), 1));
}

void MoveSubItem(MenuState& menu, int k) {
  DrawSubItem(menu, menu.Sub, false);
  menu.Sub = static_cast<uint8_t>(k);
  DrawSubItem(menu, k, true);
}

void OpenPullDown(MenuState& menu) {
  MenuRecord& record = Current(menu);
  if (record.Count == 0) return;
  menu.PulledDown = true;
  int left = BoxLeft(menu.Top);
  // " Zmodem " (width 8) at left 4 gives right 15; five entries put the bottom on row 9.
  int right = left + record.Width + 3;
  OpenWindow(left, 3, right, record.Count + 4, ColourTable[ColourFrame], ColourTable[ColourPanel]);
  // The joints replace the window's top corners on row 3, the bar's bottom line.
  WriteAt(static_cast<uint8_t>(left), 3, ColourTable[ColourFrame], ColourTable[ColourPanel],
          std::string(1, BoxJoint));
  WriteAt(static_cast<uint8_t>(right), 3, ColourTable[ColourFrame], ColourTable[ColourPanel],
          std::string(1, BoxJoint));
  for (int k = 1; k <= record.Count; ++k) DrawSubItem(menu, k, false);
  menu.Sub = 1;
  DrawSubItem(menu, 1, true);
}

void ClosePullDown() { CloseWindow(true); }

// Right (step +1) and Left (step -1), wrapping round the bar.
void MoveAcross(MenuState& menu, int step) {
  DrawTopItem(menu, menu.Top, false);
  if (menu.PulledDown) ClosePullDown();
  // Adding TopItems keeps the dividend non-negative. Left on 1 of 6 gives (0 - 1 + 6) % 6 + 1 = 6,
  // and Right on 6 gives (5 + 1 + 6) % 6 + 1 = 1.
  int item = (menu.Top - 1 + step + menu.TopItems) % menu.TopItems + 1;
  menu.Top = static_cast<uint8_t>(item);
  DrawTopItem(menu, item, true);
  // In drop-down mode the new item opens its box or the Information window at once. Quit opens
  // nothing but keeps the mode.
  if (!menu.PulledDown) return;
  if (item == InformationItem) ShowInformation();
  else OpenPullDown(menu);
}

void PullDownCurrent(MenuState& menu) {
  menu.PulledDown = true;
  DrawTopItem(menu, menu.Top, true);
  OpenPullDown(menu);
}

void ShowInformationItem(MenuState& menu) {
  ShowInformation();
  // Drop-down mode, so Left or Right closes this window before opening the neighbour's box.
  menu.PulledDown = true;
}

void MoveDown(MenuState& menu) {
  int count = Current(menu).Count;
  // From the last entry Down wraps to 1: Sub 5 of 5 gives 5 % 5 + 1 = 1.
  if (menu.Top == InformationItem) ShowInformationItem(menu);
  else if (count > 0 && menu.PulledDown) MoveSubItem(menu, menu.Sub % count + 1);
  else if (count > 0) PullDownCurrent(menu);
}

void MoveUp(MenuState& menu) {
  int count = Current(menu).Count;
  // Sub 1 of 5 gives (1 + 5 - 2) % 5 + 1 = 5. In bar mode Up does nothing.
  if (count > 0 && menu.PulledDown) MoveSubItem(menu, (menu.Sub + count - 2) % count + 1);
}

void Accept(MenuState& menu) {
  int count = Current(menu).Count;
  if (!menu.PulledDown && count > 0) {
    PullDownCurrent(menu);
  } else if (menu.Top == InformationItem) {
    ShowInformationItem(menu);
  } else {
    menu.Done = true;
    // A boxless item such as Quit answers sub 0.
    if (count == 0) menu.Sub = 0;
  }
}

void Leave(MenuState& menu) {
  menu.Done = true;
  menu.Top = 0;
  menu.Sub = 0;
}

void SearchSubItems(MenuState& menu, char letter) {
  MenuRecord& record = Current(menu);
  for (int k = 1; k <= record.Count; ++k) {
    // The first match wins, so of two entries with one hot letter the earlier is chosen. A letter
    // matching none leaves the box open.
    if (HotLetter(record.SubItems[k - 1].Text()) != letter) continue;
    MoveSubItem(menu, k);
    menu.Done = true;
    return;
  }
}

void SearchTopItems(MenuState& menu, char letter) {
  for (int item = 1; item <= menu.TopItems; ++item) {
    if (HotLetter(menu.Records[item - 1].Title.Text()) != letter) continue;
    DrawTopItem(menu, menu.Top, false);
    menu.Top = static_cast<uint8_t>(item);
    // A title's letter goes straight to drop-down mode: a box opens, Information shows its window,
    // and any other boxless item is chosen.
    menu.PulledDown = true;
    DrawTopItem(menu, item, true);
    menu.Sub = 1;
    if (Current(menu).Count > 0) OpenPullDown(menu);
    else if (item == InformationItem) ShowInformation();
    else menu.Done = true;
    return;
  }
}

void SearchLetter(MenuState& menu, char letter) {
  // While Information is shown, Count is 0, so letters search the titles.
  if (menu.PulledDown && Current(menu).Count > 0) SearchSubItems(menu, letter);
  else SearchTopItems(menu, letter);
}

void ActOnKey(MenuState& menu, KeyCode key) {
  // Folds lower case by the 32 between 'a' and 'A'.
  if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 32);
  switch (key) {
    case KeyRight:
    case MouseRight: MoveAcross(menu, +1); break;
    case KeyLeft:
    case MouseLeft: MoveAcross(menu, -1); break;
    case KeyDown:
    case MouseDown: MoveDown(menu); break;
    case KeyUp:
    case MouseUp: MoveUp(menu); break;
    case KeyEnter:
    case MouseLeftButton: Accept(menu); break;
    case KeyEscape:
    case MouseRightButton: Leave(menu); break;
    default:
      if (key >= 'A' && key <= 'Z') SearchLetter(menu, static_cast<char>(key));
      break;
  }
}

}  // namespace

void StartMenu() { MouseSensitivity = 4; }

MenuChoice RunMenu(const BoundedString<20> (&menuText)[22], uint8_t topItem) {
  // Value-initialised, so Sub starts at 0 and nothing survives from an earlier call.
  MenuState menu{};
  ParseMenuText(menu, menuText);
  menu.Top = topItem;
  // With no titles the bar is never drawn and the answer is top 0, sub 0.
  if (menu.TopItems == 0) {  // nothing to choose from
    Leave(menu);
  } else {
    if (menu.Top < 1 || menu.Top > menu.TopItems) menu.Top = 1;
    DrawMenuBar(menu);
    // Each call starts in bar mode, with no remembered sub-item.
    menu.PulledDown = false;
    menu.Done = false;
    while (!menu.Done) ActOnKey(menu, ReadKeyCode());
    CloseWindow(false);
  }
  return {menu.Top, menu.Sub};
}
