/*
 * Turns JSON values into printed text and a refusal into an error object whose exit code is the
 * one the command returns.
 */
#include "views/cli/drive_json.h"

#include "app/record/json_text.h"
#include "app/record/run_record.h"
#include "views/cli/console.h"
#include "zelta_version.h"

namespace zelta::cli {

std::string JsonText(const nlohmann::ordered_json& value) {
  return JsonTextOf(value, 2);
}

void PrintJson(std::FILE* stream, const nlohmann::ordered_json& value) {
  WriteLine(stream, JsonText(value));
}

nlohmann::ordered_json ErrorJson(int exitCode, const std::string& kind,
                                 const std::string& message) {
  // Each inner list is a pair that starts with a string, so the library builds objects, and
  // ordered_json keeps the keys in this order.
  return {{"formatVersion", kRunFormatVersion},
          {"zeltaVersion", kVersionText},
          {"error", {{"exitCode", exitCode}, {"kind", kind}, {"message", message}}}};
}

int Refuse(bool json, int exitCode, const std::string& kind, const std::string& message) {
  WriteLine(stderr, message);
  if (json) PrintJson(stdout, ErrorJson(exitCode, kind, message));
  return exitCode;
}

}  // namespace zelta::cli
