#pragma once
// Machine-readable output. Texts from the drive are bytes, not necessarily UTF-8.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace zelta::cli {

// The JSON text; a byte sequence that is not UTF-8 comes out as U+FFFD instead of failing, and
// no control character reaches the terminal raw (see JsonTextOf).
std::string JsonText(const nlohmann::ordered_json& value);
void PrintJson(std::FILE* stream, const nlohmann::ordered_json& value);

}  // namespace zelta::cli
