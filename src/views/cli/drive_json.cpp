#include "views/cli/drive_json.h"

#include "views/cli/console.h"

namespace zelta::cli {

std::string JsonText(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void PrintJson(std::FILE* stream, const nlohmann::ordered_json& value) {
  WriteLine(stream, JsonText(value));
}

}  // namespace zelta::cli
