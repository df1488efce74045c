// A drive refused before its run (no self-test feature, an item named that it does not offer) is
// told, recorded, kept in the history and counted the same way whether it is tested alone, among
// several or as it appears under the watch, in text and in JSON, and is sent nothing after its
// items were asked for: zelta-cli's own code, in-process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/bench/exit_codes.h"
#include "cli/cli_process.h"
#include "views/cli/cli_options.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Standard output and standard error sent to files while it lives; Take reads them back.
class CapturedStreams {
 public:
  CapturedStreams() : out_(Redirect(stdout, &savedOut_)), err_(Redirect(stderr, &savedErr_)) {}
  ~CapturedStreams() { Restore(); }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  void Take(std::string* out, std::string* err) {
    Restore();
    *out = Contents(out_);
    *err = Contents(err_);
  }

 private:
  static std::FILE* Redirect(std::FILE* stream, int* saved) {
    std::fflush(stream);
    *saved = dup(fileno(stream));
    std::FILE* file = std::tmpfile();
    dup2(fileno(file), fileno(stream));
    return file;
  }
  static std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      text.append(buffer, got);
    }
    std::fclose(file);
    return text;
  }
  void Restore() {
    if (savedOut_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, fileno(stdout));
    dup2(savedErr_, fileno(stderr));
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
  }

  int savedOut_ = -1;
  int savedErr_ = -1;
  std::FILE* out_;
  std::FILE* err_;
};

struct BenchPath {
  const char* name;
  std::vector<std::string> args;
  const char* linePrefix;  // how this drive's lines start
  bool lastingIndex;       // drive.index in the record
  bool array;              // the JSON is an array of runs
};

// Name the cases in failure messages.
void PrintTo(const BenchPath& path, std::ostream* os) {
  *os << path.name;
}

const BenchPath kPaths[] = {
    {"Single", {"run"}, "", true, false},
    {"Several", {"run", "--all"}, "1-0-1-0 E: ", true, true},
    {"Watch", {"run", "--watch"}, "1-0-1-0 E: ", false, true},
};

struct Refusal {
  const char* name;
  const char* scenario;
  std::vector<std::string> args;
  const char* message;
  const char* ended;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
  *os << refusal.name;
}

const Refusal kRefusals[] = {
    {"NoFeature", "no_feature", {}, "This drive does not have this feature !", "no-feature"},
    {"ItemNotOffered",
     "one_item",
     {"--items", "Flash"},
     "zelta-cli: the drive does not offer Flash",
     "item-not-offered"},
};

class CliRefusalTable
    : public ::testing::TestWithParam<std::tuple<BenchPath, Refusal, bool /*json*/>> {
 protected:
  void SetUp() override {
    // As the suite runs the program: the virtual clock, and nothing of the developer's own.
    Set("ZELTA_VIRTUAL_CLOCK", "1");
    Set("XDG_CONFIG_HOME", folder_.File("config").c_str());
    Set("XDG_STATE_HOME", folder_.File("state").c_str());
    Set("ZELTA_SETTINGS_FILE", nullptr);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value.has_value) {
        setenv(name.c_str(), value.text.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // zelta-cli with these arguments, as main() runs it.
  int Run(const std::vector<std::string>& args, std::string* out, std::string* err) {
    std::vector<const char*> argv{"zelta-cli"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    CapturedStreams captured;
    int code = kExitUsage;
    const ParseResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (parsed.options) {
      CliSession session;
      code = session.Open(*parsed.options, stderr);
      if (code == kExitPassed) code = RunSelfTest(session, *parsed.options);
    }
    captured.Take(out, err);
    return code;
  }

 private:
  struct Saved {
    bool has_value = false;
    std::string text;
  };
  void Set(const std::string& name, const char* value) {
    if (saved_.count(name) == 0) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? Saved{true, old} : Saved{};
    }
    if (value != nullptr) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::map<std::string, Saved> saved_;

 protected:
  TempFolder folder_;
};

TEST_P(CliRefusalTable, TellsRecordsAndCountsTheRefusalAlike) {
  const auto& [path, refusal, asJson] = GetParam();
  const std::string trace = folder_.File("trace.txt");
  std::vector<std::string> args{"--simulate=" + Scenario(refusal.scenario), "--trace", trace};
  args.insert(args.end(), path.args.begin(), path.args.end());
  args.insert(args.end(), refusal.args.begin(), refusal.args.end());
  if (asJson) args.emplace_back("--json");

  std::string out;
  std::string err;
  EXPECT_EQ(Run(args, &out, &err), kExitNotMade) << err;
  // Said once, as one of this drive's lines, on standard error whatever the output.
  const std::string line = std::string(path.linePrefix) + refusal.message + "\n";
  EXPECT_THAT(err, HasSubstr(line));
  EXPECT_EQ(err.find(line), err.rfind(line)) << err;
  EXPECT_THAT(out, ::testing::Not(HasSubstr(refusal.message)));

  // The refusal is kept like any run, the drive named as discovery found it.
  std::istringstream history(ReadFile(folder_.File("state") + "/zelta/history.jsonl"));
  std::vector<json> kept;
  for (std::string line; std::getline(history, line);) kept.push_back(json::parse(line));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].at("ended"), refusal.ended);
  EXPECT_EQ(kept[0].at("drive").at("product"), "CD-RW  KD4411R  ");
  EXPECT_EQ(kept[0].at("drive").at("serialSource"), "not-read");
  // Nothing after the question of what the drive offers.
  std::string last;
  std::istringstream commands(ReadFile(trace));
  for (std::string line; std::getline(commands, line);) {
    if (line.find("CDB ") != std::string::npos) last = line;
  }
  EXPECT_THAT(last, HasSubstr("CDB 46 00 00 00 00 00 00 10 00 00 00 00")) << last;

  if (!asJson) {
    EXPECT_EQ(out.find('{'), std::string::npos) << out;
    return;
  }

  const json printed = json::parse(out, nullptr, false);
  ASSERT_FALSE(printed.is_discarded()) << out;
  ASSERT_EQ(printed.is_array(), path.array) << out;
  if (path.array) {
    ASSERT_EQ(printed.size(), 1u) << out;
  }
  const json& record = path.array ? printed.at(0) : printed;
  EXPECT_EQ(record.at("ended"), refusal.ended);
  // The refused drive is named; its serial number was not asked for.
  EXPECT_EQ(record.at("drive").at("root"), "E:\\");
  EXPECT_TRUE(record.at("drive").at("serial").is_null()) << record.dump();
  EXPECT_EQ(record.at("drive").at("serialSource"), "not-read");
  if (path.lastingIndex) {
    EXPECT_EQ(record.at("drive").at("index"), 0);
  } else {
    EXPECT_TRUE(record.at("drive").at("index").is_null()) << record.dump();
  }
  // No cycle ran.
  EXPECT_FALSE(record.contains("cycles")) << record.dump();
}

INSTANTIATE_TEST_SUITE_P(Bench, CliRefusalTable,
                         ::testing::Combine(::testing::ValuesIn(kPaths),
                                            ::testing::ValuesIn(kRefusals), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name +
                                  (std::get<2>(info.param) ? "Json" : "Text");
                         });

}  // namespace
}  // namespace zelta::cli::testing
