#include "picker/display_name.h"

#include "platform/code_page_437.h"
#include "screen/text.h"

bool FitsShortShape(std::string_view shownName) {
  size_t dot = shownName.find('.');
  std::string_view base = shownName.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view extension = shownName.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 &&
         extension.find('.') == std::string_view::npos;
}

std::string NameColumnText(std::string_view realName) {
  std::string shown = DisplayNameOf(realName);
  size_t dot = shown.find('.');
  if (!FitsShortShape(shown) || dot == std::string::npos) return FitToColumn(shown, 13);
  return PadRight(shown.substr(0, dot), 9, ' ') + PadRight(shown.substr(dot), 4, ' ');
}

std::string FitToColumn(std::string_view shownText, size_t width) {
  if (shownText.size() <= width) {
    std::string text(shownText);
    text.append(width - text.size(), ' ');
    return text;
  }
  return std::string(shownText.substr(0, width - 1)) + "~";
}
