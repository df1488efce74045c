#pragma once
// Items named the way the window captions them, for front ends that let the operator choose a few.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/self_test_items.h"

namespace zelta {

// The itemIndex of a caption ("Laser", "tray out"), compared without regard to case; a hyphen or
// an underscore stands for the space ("tray-out"). -1 when no item has that caption.
int ItemIndexByName(std::string_view name);

// The items a list of captions names, by itemIndex. False, with *error naming the first caption
// that is no item's and listing the captions, when one is unknown or the list is empty.
bool ChooseItems(const std::vector<std::string>& names, std::array<bool, kItemCount>* chosen,
                 std::string* error);

}  // namespace zelta
