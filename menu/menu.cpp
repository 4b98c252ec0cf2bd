#include "menu/menu.h"

#include <cstring>
#include <string>

#include "look/colours.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr int MaxTopItems = 6;
constexpr int MaxSubItems = 5;
constexpr int InformationItem = 4;
constexpr char BoxJoint = static_cast<char>(203);   // the "╦" joining a box to the bar
constexpr char RightPointer = static_cast<char>(16);
constexpr char LeftPointer = static_cast<char>(17);

struct MenuRecord {
  BoundedString<20> Title;                  // the entry without its leading "|"
  BoundedString<20> SubItems[MaxSubItems];  // whole entries, blanks included
  uint8_t Count;                            // 0 to 5
  uint8_t Width;                            // length of the longest sub-item
};

// State of one RunMenu call.
struct MenuState {
  MenuRecord Records[MaxTopItems];
  int TopItems;     // number of top items
  uint8_t Top;      // the top item in use, 1 to TopItems; 0 when left
  uint8_t Sub;      // the highlighted entry of its box, from 1; 0 none
  bool PulledDown;  // drop-down mode
  bool Done;        // a choice made or the menu left
};

MenuState Menu;

MenuRecord& Current() { return Menu.Records[Menu.Top - 1]; }

// Left column of an item's box; only items 1, 2, 3 and 5 have boxes.
int BoxLeft(int item) {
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
  sub.Assign(CutTo(entry.Text(), static_cast<size_t>(77 - BoxLeft(item))));
  if (sub.Length > record.Width) record.Width = sub.Length;
}

void ParseMenuText(const BoundedString<20> (&menuText)[22]) {
  for (MenuRecord& record : Menu.Records) {
    Blank(record.Title);
    for (BoundedString<20>& sub : record.SubItems) Blank(sub);
    record.Count = 0;
    record.Width = 0;
  }
  Menu.TopItems = 0;
  for (const BoundedString<20>& entry : menuText) {
    std::string text = entry.Text();
    if (text == "||") return;
    if (!text.empty() && text[0] == '|') {
      if (Menu.TopItems == MaxTopItems) return;
      Menu.Records[Menu.TopItems++].Title.Assign(text.substr(1));
    } else if (Menu.TopItems > 0) {
      AddSubItem(Menu.Records[Menu.TopItems - 1], Menu.TopItems, entry);
    }
  }
}

// Position (from 1) of the first "A".."Z" before the last character, else
// of the last character; 0 for an empty text.
int HotPosition(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') return static_cast<int>(i) + 1;
  return static_cast<int>(text.size());
}

char HotLetter(const std::string& text) {
  int position = HotPosition(text);
  return position == 0 ? '\0' : text[position - 1];
}

int TopItemColumn(int item) {
  int column = 7;
  for (int n = 1; n < item; ++n) column += Menu.Records[n - 1].Title.Length + 5;
  return column;
}

void DrawTopItem(int item, bool highlighted) {
  std::string title = Menu.Records[item - 1].Title.Text();
  int column = TopItemColumn(item);
  if (highlighted) {
    WriteAt(static_cast<uint8_t>(column), 2, ColourTable[ColourHighlight], ColourTable[ColourHighlightBack], title);
    return;
  }
  WriteAt(static_cast<uint8_t>(column), 2, ColourTable[ColourText], ColourTable[ColourPanel], title);
  int hot = HotPosition(title);
  if (hot > 0)
    WriteAt(static_cast<uint8_t>(column + hot - 1), 2, ColourTable[ColourHotLetter], ColourTable[ColourPanel],
            title.substr(static_cast<size_t>(hot - 1), 1));
}

void DrawMenuBar() {
  DrawPanel(1, 1, 80, 3, ColourTable[ColourFrame], ColourTable[ColourPanel], false);
  for (int item = 1; item <= Menu.TopItems; ++item) DrawTopItem(item, false);
  DrawTopItem(Menu.Top, true);
}

void DrawSubItem(int k, bool highlighted) {
  std::string text = Current().SubItems[k - 1].Text();
  int left = BoxLeft(Menu.Top);
  auto row = static_cast<uint8_t>(k + 3);
  if (highlighted) {
    WriteAt(static_cast<uint8_t>(left + 1), row, ColourTable[ColourStamp], ColourTable[ColourHighlightBack],
            RightPointer + text + LeftPointer);
    WriteAt(static_cast<uint8_t>(left + 2), row, ColourTable[ColourHighlight], ColourTable[ColourHighlightBack], text);
    return;
  }
  WriteAt(static_cast<uint8_t>(left + 1), row, ColourTable[ColourText], ColourTable[ColourPanel], " " + text + " ");
  int hot = HotPosition(text);
  if (hot > 0)
    WriteAt(static_cast<uint8_t>(left + 1 + hot), row, ColourTable[ColourHotLetter], ColourTable[ColourPanel],
            text.substr(static_cast<size_t>(hot - 1), 1));
}

void MoveSubItem(int k) {
  DrawSubItem(Menu.Sub, false);
  Menu.Sub = static_cast<uint8_t>(k);
  DrawSubItem(k, true);
}

void OpenPullDown() {
  MenuRecord& record = Current();
  if (record.Count == 0) return;
  Menu.PulledDown = true;
  int left = BoxLeft(Menu.Top);
  int right = left + record.Width + 3;
  OpenWindow(left, 3, right, record.Count + 4, ColourTable[ColourFrame], ColourTable[ColourPanel]);
  WriteAt(static_cast<uint8_t>(left), 3, ColourTable[ColourFrame], ColourTable[ColourPanel], std::string(1, BoxJoint));
  WriteAt(static_cast<uint8_t>(right), 3, ColourTable[ColourFrame], ColourTable[ColourPanel], std::string(1, BoxJoint));
  for (int k = 1; k <= record.Count; ++k) DrawSubItem(k, false);
  Menu.Sub = 1;
  DrawSubItem(1, true);
}

void ClosePullDown() { CloseWindow(true); }

// Right (step +1) and Left (step -1), wrapping round the bar.
void MoveAcross(int step) {
  DrawTopItem(Menu.Top, false);
  if (Menu.PulledDown) ClosePullDown();
  int item = (Menu.Top - 1 + step + Menu.TopItems) % Menu.TopItems + 1;
  Menu.Top = static_cast<uint8_t>(item);
  DrawTopItem(item, true);
  if (!Menu.PulledDown) return;
  if (item == InformationItem) ShowInformation();
  else OpenPullDown();
}

void PullDownCurrent() {
  Menu.PulledDown = true;
  DrawTopItem(Menu.Top, true);
  OpenPullDown();
}

void ShowInformationItem() {
  ShowInformation();
  Menu.PulledDown = true;
}

void MoveDown() {
  int count = Current().Count;
  if (Menu.Top == InformationItem) ShowInformationItem();
  else if (count > 0 && Menu.PulledDown) MoveSubItem(Menu.Sub % count + 1);
  else if (count > 0) PullDownCurrent();
}

void MoveUp() {
  int count = Current().Count;
  if (count > 0 && Menu.PulledDown) MoveSubItem((Menu.Sub + count - 2) % count + 1);
}

void Accept() {
  int count = Current().Count;
  if (!Menu.PulledDown && count > 0) {
    PullDownCurrent();
  } else if (Menu.Top == InformationItem) {
    ShowInformationItem();
  } else {
    Menu.Done = true;
    if (count == 0) Menu.Sub = 0;
  }
}

void Leave() {
  Menu.Done = true;
  Menu.Top = 0;
  Menu.Sub = 0;
}

void SearchSubItems(char letter) {
  MenuRecord& record = Current();
  for (int k = 1; k <= record.Count; ++k) {
    if (HotLetter(record.SubItems[k - 1].Text()) != letter) continue;
    MoveSubItem(k);
    Menu.Done = true;
    return;
  }
}

void SearchTopItems(char letter) {
  for (int item = 1; item <= Menu.TopItems; ++item) {
    if (HotLetter(Menu.Records[item - 1].Title.Text()) != letter) continue;
    DrawTopItem(Menu.Top, false);
    Menu.Top = static_cast<uint8_t>(item);
    Menu.PulledDown = true;
    DrawTopItem(item, true);
    Menu.Sub = 1;
    if (Current().Count > 0) OpenPullDown();
    else if (item == InformationItem) ShowInformation();
    else Menu.Done = true;
    return;
  }
}

void SearchLetter(char letter) {
  if (Menu.PulledDown && Current().Count > 0) SearchSubItems(letter);
  else SearchTopItems(letter);
}

void ActOnKey(KeyCode key) {
  if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 32);
  switch (key) {
    case KeyRight: case MouseRight: MoveAcross(+1); break;
    case KeyLeft: case MouseLeft: MoveAcross(-1); break;
    case KeyDown: case MouseDown: MoveDown(); break;
    case KeyUp: case MouseUp: MoveUp(); break;
    case KeyEnter: case MouseLeftButton: Accept(); break;
    case KeyEscape: case MouseRightButton: Leave(); break;
    default:
      if (key >= 'A' && key <= 'Z') SearchLetter(static_cast<char>(key));
      break;
  }
}

}  // namespace

void StartMenu() { MouseSensitivity = 4; }

void RunMenu(BoundedString<20> (&menuText)[22], uint8_t& topItem, uint8_t& subItem) {
  ParseMenuText(menuText);
  Menu.Top = topItem;
  Menu.Sub = subItem;
  if (Menu.TopItems == 0) {  // nothing to choose from
    Leave();
  } else {
    if (Menu.Top < 1 || Menu.Top > Menu.TopItems) Menu.Top = 1;
    DrawMenuBar();
    Menu.PulledDown = false;
    Menu.Done = false;
    while (!Menu.Done) ActOnKey(ReadKeyCode());
    CloseWindow(false);
  }
  topItem = Menu.Top;
  subItem = Menu.Sub;
}
