/*
 * Tests FileRegistry, which keeps registry keys and typed values in a JSON file, by storing
 * through it and then looking at both the object and the files on disk. Several tests write with
 * one object and open a second on the same path, so that the values have to come from the file.
 * Others put something hostile or broken in the file's place: bad JSON, links, a FIFO, a full
 * disk, a second writer. Parts that hand files to another user need root and are skipped without
 * it.
 */
#include "platform/file_registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/file_size_limit.h"

namespace zelta {
namespace {

namespace fs = std::filesystem;
using Value = RegistryStore::Value;

using testing::FileSizeLimit;

// Any id but root's would do, because the parts that use it run only as root.
constexpr uid_t kOtherUser = 65534;

class FileRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of one run do not share a folder.
    dir_ = fs::temp_directory_path() /
           ("zelta-registry-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left its folder behind, and old settings in it would be
    // loaded as if they were the test's own.
    fs::remove_all(dir_);
    // Neither folder is created here: the first write has to make them, and tests that place a
    // file themselves create the parent first.
    path_ = (dir_ / "nested" / "registry.json").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates the key, sets one value and closes the handle again even if setting failed; true means
  // that both steps succeeded. The size is that of the text without a terminating zero, so
  // "/tmp/zelta.log" is stored as 14 bytes.
  static bool Store(RegistryStore& store, const char* subKey, const char* name, std::uint32_t type,
                    const std::string& bytes) {
    HKEY key = nullptr;
    if (store.CreateKey(HKEY_LOCAL_MACHINE, subKey, &key) != ERROR_SUCCESS) return false;
    const bool ok =
        store.SetValue(key, name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<std::uint32_t>(bytes.size())) == ERROR_SUCCESS;
    store.CloseKey(key);
    return ok;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The names in the settings' folder.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before tests compare
    // them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(FileRegistryTest, ValuesSurviveAReloadByteForByteWithTheirType) {
  // The explicit length keeps the zero byte from ending the text. The byte 0xff is not valid
  // UTF-8, and the line ending would show any newline translation.
  const std::string binary("a\0b\xff\r\n", 6);
  {
    FileRegistry registry(path_);
    EXPECT_FALSE(registry.LoadFailed());
    // The trailing backslash does not become part of the key: Get finds the value below without
    // it.
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "/tmp/zelta.log"));
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "RAW", REG_BINARY, binary));
  }
  FileRegistry reloaded(path_);
  Value value;
  ASSERT_TRUE(reloaded.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "LOG_PATH", &value));
  EXPECT_EQ(value.type, REG_SZ);
  EXPECT_EQ(std::string(value.data.begin(), value.data.end()), "/tmp/zelta.log");
  ASSERT_TRUE(reloaded.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "raw", &value));
  EXPECT_EQ(value.type, REG_BINARY);
  EXPECT_EQ(std::string(value.data.begin(), value.data.end()), binary);

  // The Reg* calls see the same through a handle; names are not case-sensitive.
  HKEY key = nullptr;
  ASSERT_EQ(reloaded.OpenKey(HKEY_LOCAL_MACHINE, "software\\zelta\\", KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  std::uint8_t buffer[4];
  // Goes in as the room in the buffer and comes back as the size needed: 14 bytes do not fit in 4,
  // so the caller learns how much to provide.
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(reloaded.QueryValue(key, "LOG_PATH", nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  reloaded.CloseKey(key);
}

TEST_F(FileRegistryTest, AFailedWriteLeavesTheOldStoreWhole) {
  {
    FileRegistry registry(path_);
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "first"));
  }
  const std::string original = Read(path_);

  // Opened before the limit applies, so it has already loaded "first" when the write fails.
  FileRegistry registry(path_);
  {
    // A full disk, as far as this process goes: no file may grow past 16 bytes.
    FileSizeLimit full(16);
    EXPECT_FALSE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "second"));
  }
  Value value;
  // The failed change must not stay in memory either, or the object and the file would disagree
  // until the next start.
  ASSERT_TRUE(registry.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "LOG_PATH", &value));
  EXPECT_EQ(std::string(value.data.begin(), value.data.end()), "first");
  EXPECT_EQ(Read(path_), original);
  EXPECT_EQ(Entries(), std::vector<std::string>{"registry.json"});  // no temporary file left
}

TEST_F(FileRegistryTest, AMalformedFileReadsAsEmptyAndIsNotTouchedByReading) {
  fs::create_directories(fs::path(path_).parent_path());
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the registry opens the file.
  std::ofstream(path_) << "{ not json";
  FileRegistry registry(path_);
  // This sets a broken file apart from an absent one, which gives an empty store without counting
  // as a failure.
  EXPECT_TRUE(registry.LoadFailed());
  EXPECT_FALSE(registry.HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA"));
  std::ifstream in(path_);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{ not json");
}

TEST_F(FileRegistryTest, SettingsGoOnlyToAFolderOfTheUsersOwn) {
  fs::create_directories(dir_ / "home" / "mine");
  fs::create_directories(dir_ / "xdg");
  const std::string home = (dir_ / "home" / "mine").string();
  const std::string xdg = (dir_ / "xdg").string();
  // Never created. As the configuration folder it is still accepted, since it can be made later;
  // as the home folder it is passed over for the account's.
  const std::string missing = (dir_ / "not-yet").string();
  // The order of choice is the named settings file if it is not empty, then the configuration
  // folder, then the home folder, then the account's home. A relative path is skipped as if it
  // were not set.
  const struct {
    const char* settingsFile;
    const char* xdg;
    const char* home;
    std::string account;
    std::string expected;
  } cases[] = {
      {"/somewhere/settings.json", xdg.c_str(), home.c_str(), "", "/somewhere/settings.json"},
      {"", xdg.c_str(), home.c_str(), "", xdg + "/zelta/registry.json"},
      {nullptr, missing.c_str(), home.c_str(), "", missing + "/zelta/registry.json"},
      {nullptr, "relative", home.c_str(), "", home + "/.config/zelta/registry.json"},
      {nullptr, nullptr, home.c_str(), "", home + "/.config/zelta/registry.json"},
      {nullptr, nullptr, "", home, home + "/.config/zelta/registry.json"},
      {nullptr, nullptr, "relative", home, home + "/.config/zelta/registry.json"},
      {nullptr, nullptr, missing.c_str(), home, home + "/.config/zelta/registry.json"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(FileRegistry::ChoosePath(c.settingsFile, c.xdg, c.home, c.account, &problem),
              c.expected)
        << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    EXPECT_EQ(problem, "");
  }

  // Neither a home nor an account: nowhere, and never the shared temporary folder.
  std::string problem;
  // The empty path returned here is the one that makes a FileRegistry keep its settings in memory
  // only.
  EXPECT_EQ(FileRegistry::ChoosePath(nullptr, nullptr, nullptr, "", &problem), "");
  EXPECT_EQ(problem,
            "settings are kept only until the program ends: there is no home folder of your own "
            "to keep them in");

  // Someone else's home and configuration folder (sudo -E, su without -): the account's own.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
  fs::create_directories(dir_ / "home" / "theirs");
  const std::string theirs = (dir_ / "home" / "theirs").string();
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  // From here on this folder belongs to the other user, so the table above, which expects it to be
  // accepted, has to run first.
  ASSERT_EQ(::chown(xdg.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(FileRegistry::ChoosePath(nullptr, xdg.c_str(), theirs.c_str(), home, nullptr),
            home + "/.config/zelta/registry.json");
  problem.clear();
  // Now the account's own home is foreign as well, so there is nothing left to fall back on.
  EXPECT_EQ(FileRegistry::ChoosePath(nullptr, xdg.c_str(), theirs.c_str(), theirs, &problem), "");
  EXPECT_NE(problem, "");

  // Run as root, a missing XDG_CONFIG_HOME below someone else's folder, or behind their link, is
  // not made: the way there is theirs to steer.
  const std::string link = (dir_ / "their-link").string();
  fs::create_symlink(home, link);
  // lchown changes the owner of the link itself. chown would follow it and give away the home
  // folder that is expected as the fallback below.
  ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
  // One path lies directly below the foreign folder. The other leads through the foreign link into
  // a folder of the user's own, so checking only where it ends up would let it pass.
  for (const std::string& missingXdg : {theirs + "/config", link + "/config"}) {
    EXPECT_EQ(FileRegistry::ChoosePath(nullptr, missingXdg.c_str(), home.c_str(), "", nullptr),
              home + "/.config/zelta/registry.json")
        << missingXdg;
  }
}

TEST_F(FileRegistryTest, AValueOfAnotherShapeOrTypeIsRefusedWithAClearMessage) {
  fs::create_directories(fs::path(path_).parent_path());
  // Wraps a single value in an otherwise well-formed store, so whatever is refused is refused
  // because of that value.
  const auto file = [](const std::string& value) {
    return R"({"keys":{"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA":{"LOG_PATH":)" + value + "}}}";
  };
  const std::string kType = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA\\LOG_PATH: \"type\" is ";
  // A type is an unsigned 32-bit number: 4294967295 is the last one accepted, and 4294967296 is
  // already refused.
  const std::string kRange = ", not a value type (a whole number from 0 to 4294967295)";
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {file(R"({"type":1e30,"data":"41"})"), kType + "1e+30" + kRange},
      {file(R"({"type":1.5,"data":"41"})"), kType + "1.5" + kRange},
      {file(R"({"type":-1,"data":"41"})"), kType + "-1" + kRange},
      {file(R"({"type":4294967296,"data":"41"})"), kType + "4294967296" + kRange},
      {file(R"({"type":"1","data":"41"})"), kType + "\"1\"" + kRange},
      {file(R"({"data":"41"})"), kType + "missing" + kRange},
      {file(R"({"type":1,"data":4})"),
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA\\LOG_PATH: \"data\" is not a text of hexadecimal digit "
       "pairs"},
      {file("[1]"),
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA\\LOG_PATH: not an object with a type and data"},
      {R"({"keys":[1]})", "it has no \"keys\" object"},
      {"{ not json", "it is not JSON"},
  };
  for (const auto& c : cases) {
    // Replaces the previous case's text and closes the file before the registry below reads it.
    std::ofstream(path_, std::ios::trunc) << c.text;
    FileRegistry registry(path_);
    EXPECT_TRUE(registry.LoadFailed()) << c.text;
    // One bad value empties the whole store; the key that holds it is not kept with the value left
    // out.
    EXPECT_FALSE(registry.HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA")) << c.text;
    EXPECT_EQ(registry.LoadProblem(), "the settings in " + path_ + " were not read (" + c.problem +
                                          "); they start empty, and the next change of a setting "
                                          "replaces the file")
        << c.text;
  }
  // The largest type there is reads as itself.
  std::ofstream(path_, std::ios::trunc) << file(R"({"type":4294967295,"data":"41"})");
  FileRegistry largest(path_);
  Value value;
  ASSERT_TRUE(largest.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "LOG_PATH", &value));
  EXPECT_EQ(value.type, 4294967295u);
  EXPECT_EQ(largest.LoadProblem(), "");
}

TEST_F(FileRegistryTest, AWriteRemovesTheFilesThatKilledWritersLeft) {
  {
    FileRegistry registry(path_);
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "first"));
  }
  // The settings path, a dot, twelve hexadecimal digits and ".tmp": the form of name under which a
  // write removes leftovers.
  const std::string stale = path_ + ".0123456789ab.tmp";
  std::ofstream(stale) << "half a store";
  // Access and modification times are set decades back, since age is what tells an abandoned file
  // from one in use.
  const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), longAgo, 0), 0);
  // The same form of name but just written, so it may belong to a writer still at work and has to
  // survive.
  const std::string fresh = path_ + ".ba9876543210.tmp";
  std::ofstream(fresh) << "a writer at work";

  FileRegistry registry(path_);
  ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "second"));
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"registry.json", "registry.json.ba9876543210.tmp"}));
}

TEST_F(FileRegistryTest, WithoutAFileTheSettingsLastAsLongAsTheProgram) {
  FileRegistry registry("");
  EXPECT_FALSE(registry.LoadFailed());
  ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "/home/me/zelta.log"));
  Value value;
  ASSERT_TRUE(registry.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", "LOG_PATH", &value));
  EXPECT_EQ(std::string(value.data.begin(), value.data.end()), "/home/me/zelta.log");
  // Even the folder must be missing, because an empty path is not to create anything on disk.
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(FileRegistryTest, OnlyARegularFileOfTheUsersOwnIsReadAndNothingIsWrittenThroughALink) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::string victim = (dir_ / "victim").string();
  // A valid store, so a load that followed the link would succeed. The failure expected below can
  // therefore only come from the link itself.
  const std::string good = R"({"keys":{"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA":)"
                           R"({"LOG_PATH":{"type":1,"data":"2f6574632f7375646f657273"}}}})";
  std::ofstream(victim) << good;  // LOG_PATH=/etc/sudoers

  // A link in the settings' place, and one where a fixed temporary name would be.
  fs::create_symlink(victim, path_);
  fs::create_symlink(victim, path_ + ".tmp");
  {
    FileRegistry registry(path_);
    EXPECT_TRUE(registry.LoadFailed());
    EXPECT_FALSE(registry.HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA"));
    // The write has to put a new file in the place of the link. Opening the path for writing would
    // change the file the link points to.
    ASSERT_TRUE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "mine"));
  }
  EXPECT_EQ(Read(victim), good);
  // symlink_status looks at the entry itself; status would follow a link and report the regular
  // file behind it.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
  EXPECT_FALSE(FileRegistry(path_).LoadFailed());

  // A FIFO that nobody writes to: start-up goes on.
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, so the load runs on a thread of its
  // own. If it hangs, the test reports that after ten seconds; the writer opened below then
  // releases the thread, for which get() would otherwise wait for ever.
  auto loading =
      std::async(std::launch::async, [this] { return FileRegistry(path_).LoadFailed(); });
  if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "reading a FIFO hangs";
    ::close(::open(path_.c_str(), O_WRONLY | O_NONBLOCK));  // let the reader go
  }
  EXPECT_TRUE(loading.get());

  // Someone else's file in that place.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  fs::remove(path_);
  // Valid content again, so that only the owner can be the reason for refusing it.
  std::ofstream(path_) << good;
  ASSERT_EQ(::chown(path_.c_str(), kOtherUser, kOtherUser), 0);
  FileRegistry foreign(path_);
  EXPECT_TRUE(foreign.LoadFailed());
  EXPECT_FALSE(foreign.HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA"));
}

TEST_F(FileRegistryTest, NothingIsWrittenIntoSomeoneElsesFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  const fs::path folder = fs::path(path_).parent_path();
  fs::create_directories(folder);
  // Root may write here whatever the permissions say, so the refusal has to come from a check of
  // the folder's owner.
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  FileRegistry registry(path_);
  EXPECT_FALSE(Store(registry, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "mine"));
  // Empty also means that no temporary file was left by the attempt.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FileRegistryTest, TwoProgramsWritingAtOnceLoseNothingOfEachOther) {
  {
    FileRegistry first(path_);
    ASSERT_TRUE(Store(first, "SOFTWARE\\ZELTA\\", "LOG_PATH", REG_SZ, "kept"));
  }
  constexpr int kWrites = 40;
  std::atomic<int> failures{0};
  auto writer = [&](const char* name) {
    // Each object's view is out of date as soon as the other one writes. A store that saved only
    // its own view would drop the other's value, so a write has to take in what the file holds at
    // that moment.
    FileRegistry registry(path_);  // each with its own view, as two processes have
    for (int i = 0; i < kWrites; ++i) {
      if (!Store(registry, "SOFTWARE\\ZELTA\\", name, REG_SZ, std::to_string(i))) ++failures;
    }
  };
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  // Both threads use the lambda's references to locals of this test, and the count is final only
  // once both have ended.
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);

  FileRegistry after(path_);
  ASSERT_FALSE(after.LoadFailed());
  // Writes count from 0 to 39, so each writer's last value is "39". The value stored before they
  // started belongs to neither and must have come through all 80 writes.
  for (const auto& [name, expected] :
       {std::pair{"A", std::to_string(kWrites - 1)}, std::pair{"B", std::to_string(kWrites - 1)},
        std::pair{"LOG_PATH", std::string("kept")}}) {
    Value value;
    ASSERT_TRUE(after.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA", name, &value)) << name;
    EXPECT_EQ(std::string(value.data.begin(), value.data.end()), expected) << name;
  }
  // Neither temporary nor lock files may remain beside the settings once both writers are done.
  EXPECT_EQ(Entries(), std::vector<std::string>{"registry.json"});
}

}  // namespace
}  // namespace zelta
