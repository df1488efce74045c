#include "views/cli/drive_json.h"

#include "app/record/json_text.h"
#include "views/cli/console.h"

namespace zelta::cli {

std::string JsonText(const nlohmann::ordered_json& value) {
  return JsonTextOf(value, 2);
}

void PrintJson(std::FILE* stream, const nlohmann::ordered_json& value) {
  WriteLine(stream, JsonText(value));
}

}  // namespace zelta::cli
