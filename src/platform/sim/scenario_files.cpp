// Scenario files on disk: where names are looked up, and reading one.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/program_location.h"
#include "platform/sim/scenario.h"

namespace zelta::sim {

namespace {

std::string EnvironmentDirectory() {
  const char* dir = std::getenv("ZELTA_SCENARIO_DIR");
  return dir != nullptr ? std::string(dir) : std::string();
}

}  // namespace

std::string ScenarioSizeProblem(std::string_view origin, std::uintmax_t size) {
  if (size <= kMaxScenarioBytes) return {};
  return std::string(origin) + ": " + std::to_string(size) +
         " bytes is more than a scenario may hold (1 MiB); scenario files describe a PC in a few "
         "kilobytes";
}

std::string ScenarioDirectory() {
  std::string dir = EnvironmentDirectory();
  if (!dir.empty()) return dir;
  // An installed program finds the folder installed beside it; a program in the build tree has
  // none there and falls back to the source tree's folder, which a package build leaves out.
  std::filesystem::path installed;
  const std::filesystem::path program = ProgramDirectory();
  if (!program.empty()) installed = (program / ZELTA_INSTALLED_SCENARIOS).lexically_normal();
  std::error_code ec;
  if (!installed.empty() && std::filesystem::is_directory(installed, ec)) return installed.string();
#ifdef ZELTA_SCENARIO_DIR
  return ZELTA_SCENARIO_DIR;
#else
  return installed.empty() ? std::string("scenarios") : installed.string();
#endif
}

std::string ScenarioFile(const std::string& nameOrPath) {
  const bool isPath =
      nameOrPath.find_first_of("/\\") != std::string::npos ||
      (nameOrPath.size() > 5 && nameOrPath.compare(nameOrPath.size() - 5, 5, ".json") == 0);
  if (isPath) return nameOrPath;
  return (std::filesystem::path(ScenarioDirectory()) / (nameOrPath + ".json")).string();
}

std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ScenarioDirectory(), ec)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<SimPc> LoadScenario(const std::string& nameOrPath, std::string* error,
                                    const ScenarioOptions& options) {
  if (nameOrPath.empty()) return DefaultScenario(options);
  std::string file = ScenarioFile(nameOrPath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) &&
      nameOrPath.find_first_of("/\\") == std::string::npos) {
    // "tray-jam.json" that is not in the working folder: the scenario folder's file of that name.
    const std::string inFolder = (std::filesystem::path(ScenarioDirectory()) / nameOrPath).string();
    if (std::filesystem::is_regular_file(inFolder, ec)) file = inFolder;
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    if (nameOrPath == "default") return DefaultScenario(options);
    if (error != nullptr) {
      *error = "no scenario file " + file;
      if (file != nameOrPath) {
        const std::vector<std::string> names = ScenarioNames();
        std::string known;
        for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name;
        *error += known.empty() ? " (set ZELTA_SCENARIO_DIR to the folder of the scenarios)"
                                : "; known scenarios: " + known;
      }
    }
    return nullptr;
  }
  // Checked before reading: a file of hundreds of megabytes would take several times that in
  // memory as JSON.
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (std::string tooLarge = ScenarioSizeProblem(file, size); !ec && !tooLarge.empty()) {
    if (error != nullptr) *error = std::move(tooLarge);
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(kMaxScenarioBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad() || (in.fail() && !in.eof())) {
    if (error != nullptr) *error = "cannot read scenario file " + file;
    return nullptr;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ParseScenario(text, error, options, file,
                       std::filesystem::path(file).parent_path().string());
}

}  // namespace zelta::sim
