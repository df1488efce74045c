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

// What a command prints under --json when it cannot do its work (a usage error, a machine it
// refuses): {"formatVersion", "zeltaVersion", "error": {"exitCode", "kind", "message"}}.
nlohmann::ordered_json ErrorJson(int exitCode, const std::string& kind, const std::string& message);
// Says why on standard error (the caller has made the message safe for a terminal) and, under
// --json, as the error object on standard output too; returns the exit code.
int Refuse(bool json, int exitCode, const std::string& kind, const std::string& message);

}  // namespace zelta::cli
