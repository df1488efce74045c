/*
 * Turns captions typed by an operator into item indexes. ChooseItems looks each name up through
 * ItemIndexByName, which trims it and compares it with each item's caption in folded form; an
 * unknown name ends the search with an error that lists the captions.
 */
#include "app/item_names.h"

#include <cctype>

namespace zelta {

namespace {

char Folded(char c) {
  if (c == '-' || c == '_') return ' ';
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameCaption(std::string_view caption, std::string_view name) {
  // Folding maps one character to one, so texts of different length cannot match: "Tray-Out" and
  // "tray out" both have eight.
  if (caption.size() != name.size()) return false;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (Folded(caption[i]) != Folded(name[i])) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Captions() {
  std::string list;
  for (int i = 0; i < kItemCount; ++i) {
    if (i > 0) list += ", ";
    list += ItemAt(i).caption;
  }
  return list;
}

}  // namespace

int ItemIndexByName(std::string_view name) {
  name = Trimmed(name);
  for (int i = 0; i < kItemCount; ++i) {
    if (SameCaption(ItemAt(i).caption, name)) return i;
  }
  return -1;
}

bool ChooseItems(const std::vector<std::string>& names, std::array<bool, kItemCount>* chosen,
                 std::string* error) {
  // Cleared first, so old choices do not survive. After a failure the items named before the
  // unknown one remain set; a name given twice just sets its flag again.
  chosen->fill(false);
  for (const std::string& name : names) {
    const int index = ItemIndexByName(name);
    if (index < 0) {
      if (error != nullptr) {
        *error = "there is no item \"" + name + "\"; the items are " + Captions();
      }
      return false;
    }
    (*chosen)[static_cast<std::size_t>(index)] = true;
  }
  if (names.empty()) {
    if (error != nullptr) *error = "no item named; the items are " + Captions();
    return false;
  }
  return true;
}

}  // namespace zelta
