/*
 * Builds one cell line of a blank, the shown name fitted to WholeNameWidth columns and a blank,
 * then writes it in the highlight colours at column Left on WholeNameRow.
 */
#include "picker/whole_name.h"

#include "look/colours.h"
#include "picker/display_name.h"
#include "screen/video.h"

void DrawWholeName(const PickerState& state, const DirEntry& entry) {
  CellLine line;
  line.Append(" ");
  line.Append(FitToColumns(ShownName(entry.Name), WholeNameWidth, &state.Alike));
  line.Append(" ");
  uint8_t column = static_cast<uint8_t>(state.Left);
  WriteAt(column, WholeNameRow, ColourTable[ColourHighlight], ColourTable[ColourHighlightBack],
          line.Characters);
  PutCellTexts(column, WholeNameRow, line.Texts);
}
