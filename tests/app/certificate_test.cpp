// Certificates: what they say of a run, the names of their files whatever a drive sent, the
// folder they go to, and the bar code of the serial. That a scanner reads the bar code and a PDF
// reader the text is checked with software we did not write (tests/cli/check_certificates.py).

#include "app/record/certificate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/record/certificate_files.h"
#include "app/record/code128.h"
#include "app/record/run_fields.h"
#include "support/sim_fixture.h"
#include "temp_dir.h"
#include "util/os_info.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zelta::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

json HistoryRun(const std::string& serial, const std::string& ended = "completed",
                const char* laser = "pass") {
  return {{"formatVersion", 1},
          {"zeltaVersion", "1.0.8"},
          {"host", "bench-1"},
          {"simulated", false},
          {"startedAt", "2027-01-03T07:25:46Z"},
          {"endedAt", "2027-01-03T07:26:30Z"},
          {"drive",
           {{"adapter", 1},
            {"path", 0},
            {"target", 0},
            {"lun", 0},
            {"root", "D:\\"},
            {"vendor", "KALDOR  "},
            {"product", "CD-RW  KD4411R  "},
            {"revision", "1.20"},
            {"serial", serial.empty() ? json() : json(serial)},
            {"serialSource", serial.empty() ? json() : json("unit-serial-page")}}},
          {"items",
           {{{"name", "Laser"}, {"result", laser}, {"seconds", 6.8}, {"reason", nullptr}},
            {{"name", "Memory"}, {"result", "pass"}, {"seconds", 5.2}, {"reason", nullptr}}}},
          {"ended", ended},
          {"operator", "T. Nguyen"}};
}

TEST(CertificateFileStem, NamesModelSerialStartAndVerdictInSafeCharactersOnly) {
  const struct {
    json run;
    const char* stem;
  } cases[] = {
      {HistoryRun("KD4411R-30517"), "KALDOR-CD-RW-KD4411R_KD4411R-30517_20270103T072546Z_PASS"},
      {HistoryRun(""), "KALDOR-CD-RW-KD4411R_no-serial_20270103T072546Z_PASS"},
      {HistoryRun("SN1", "completed", "fail"), "KALDOR-CD-RW-KD4411R_SN1_20270103T072546Z_FAIL"},
      {HistoryRun("SN1", "no-feature"), "KALDOR-CD-RW-KD4411R_SN1_20270103T072546Z_NOT-TESTED"},
      // A serial that would climb out of the folder, hide as a dot file or carry a line end.
      {HistoryRun("../../etc/passwd"), "KALDOR-CD-RW-KD4411R_etc-passwd_20270103T072546Z_PASS"},
      {HistoryRun(".\r\n\x1b[2J\xE2\x80\xAE"), "KALDOR-CD-RW-KD4411R_2J_20270103T072546Z_PASS"},
      {HistoryRun("///"), "KALDOR-CD-RW-KD4411R_no-serial_20270103T072546Z_PASS"},
      {json::object(), "no-drive_no-serial_no-date_NOT-TESTED"},
  };
  for (const auto& c : cases) EXPECT_EQ(CertificateFileStem(c.run), c.stem) << c.run.dump();

  // A serial of 250 bytes stays a name every file system takes.
  const std::string stem = CertificateFileStem(HistoryRun(std::string(250, 'A')));
  EXPECT_LE(stem.size(), 200u);
  EXPECT_THAT(stem, MatchesRegex("[A-Za-z0-9_-]+"));
}

TEST(CertificateOf, SaysWhatTheVerdictMeansForThisRun) {
  const struct {
    json run;
    const char* verdict;
    const char* note;
  } cases[] = {
      {HistoryRun("S"), "PASS", "Every self-test item that was run passed."},
      {HistoryRun("S", "completed", "fail"), "FAIL", "At least one self-test item failed."},
      {HistoryRun("S", "tray-out-failed", "not-run"), "FAIL",
       "The tray did not move out: the drive is at fault."},
      {HistoryRun("S", "interrupted", "not-run"), "INTERRUPTED",
       "The test was interrupted before it was complete: this is no verdict on the drive."},
      {HistoryRun("S", "item-not-offered", "not-run"), "NOT TESTED",
       "The drive could not be tested (item-not-offered)."},
  };
  for (const auto& c : cases) {
    const CertificateContent content = CertificateOf(c.run, {}, "2027-01-04T09:00:00Z");
    EXPECT_EQ(content.verdict, c.verdict);
    EXPECT_EQ(content.verdictNote, c.note);
  }

  // A repeated run: the verdict counts every cycle, the items are the last cycle's.
  json repeated = HistoryRun("S");
  repeated["cycles"] = 3;
  repeated["counts"] = {{{"name", "Laser"}, {"passed", 2}, {"failed", 1}},
                        {{"name", "Memory"}, {"passed", 3}, {"failed", 0}}};
  const CertificateContent content = CertificateOf(repeated, {}, "2027-01-04T09:00:00Z");
  EXPECT_EQ(content.verdict, "FAIL");
  EXPECT_EQ(content.verdictNote,
            "At least one self-test item failed in at least one of the 3 cycles.");
  ASSERT_EQ(content.items.size(), 2u);
  EXPECT_EQ(content.items[0].counts, "2 / 1");
  EXPECT_EQ(content.items[0].result, "PASS");
}

TEST(CertificateOf, ShowsDriveTextsAsTextThatCannotReorderOrHideWhatIsAroundThem) {
  json run = HistoryRun(
      "AB\xE2\x80\xAE"
      "DC");
  run["operator"] = "\x1b]0;owned\x07";
  run["drive"]["vendor"] =
      "K\xC2\x9B"
      "2J\xFF";
  const CertificateContent content = CertificateOf(run, {"Shop\xE2\x81\xA6", "C"}, "now");
  EXPECT_EQ(content.serial, "AB?DC");
  EXPECT_EQ(content.technician, "?]0;owned?");
  EXPECT_EQ(content.drive[0].value, "K?2J\xEF\xBF\xBD");
  EXPECT_EQ(content.shop, "Shop?");
  // A serial a scanner would read back differently has no bar code.
  EXPECT_FALSE(content.barcode.has_value());
  const std::string page = CertificateHtml(content);
  EXPECT_THAT(page, Not(HasSubstr("\xE2\x80\xAE")));
  EXPECT_THAT(page, Not(HasSubstr("\x1b")));
  for (const char* outside : {"<script", "<link", "src=", "url(", "http:", "https:", "@import"}) {
    EXPECT_THAT(page, Not(HasSubstr(outside)));
  }
  EXPECT_THAT(page, HasSubstr("<svg"));  // the stamp's mark
}

TEST(Code128, EncodesPrintableAsciiWithDigitRunsPackedAndNothingElse) {
  // Each symbol character is 11 modules, the stop 13; bars of each character add up to an even
  // number of modules (the symbology's own check), spaces to an odd one.
  const auto symbols = [](const std::vector<int>& widths) {
    int modules = 0;
    for (const int width : widths) modules += width;
    return (modules - 13) / 11 + 1;
  };
  for (const char* text : {"KD4411R-30517", "12345", "0000", "A1B2", " ~", "x"}) {
    const std::optional<std::vector<int>> widths = Code128Widths(text);
    ASSERT_TRUE(widths.has_value()) << text;
    ASSERT_EQ(widths->size() % 6, 1u) << text;
    for (std::size_t at = 0; at + 7 < widths->size(); at += 6) {
      const int bars = (*widths)[at] + (*widths)[at + 2] + (*widths)[at + 4];
      const int spaces = (*widths)[at + 1] + (*widths)[at + 3] + (*widths)[at + 5];
      EXPECT_EQ(bars + spaces, 11) << text << " at " << at;
      EXPECT_EQ(bars % 2, 0) << text << " at " << at;
    }
  }
  // Start, data, check, stop: digits go two to a character.
  EXPECT_EQ(symbols(*Code128Widths("123456")), 1 + 3 + 2);
  EXPECT_EQ(symbols(*Code128Widths("ABCDEF")), 1 + 6 + 2);
  // Odd digits: one of them in set B, with one change of set.
  EXPECT_EQ(symbols(*Code128Widths("12345")), 1 + 4 + 2);
  // A short run of digits is not worth two changes of set.
  EXPECT_EQ(symbols(*Code128Widths("A12B")), 1 + 4 + 2);
  EXPECT_EQ(symbols(*Code128Widths("AB123456CD")), 1 + 2 + 1 + 3 + 1 + 2 + 2);

  for (const char* text : {"", "tab\there", "caf\xC3\xA9", "del\x7F"}) {
    EXPECT_FALSE(Code128Widths(text).has_value()) << text;
  }
}

TEST(DisplayText, KeepsTextAndMarksControlsBidiAndBrokenUtf8) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"plain KD4411R-30517", "plain KD4411R-30517"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBF", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBF"},
      {"a\tb\x7F", "a?b?"},
      {"\xC2\x85\xC2\x9F", "??"},
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9",
       "???????"},
      {"\xE2\x80\x8D\xE2\x81\xA5", "\xE2\x80\x8D\xE2\x81\xA5"},  // neighbours of the controls
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayText(c.text), c.shown) << c.text;
}

TEST(CertificateWriter, OneFileEachAgainAfterAnotherBatchAndNeverTwoRunsInOne) {
  TempDir dir;
  const std::string folder = dir.File("certificates/2027-01");
  const auto batch = [&](const std::vector<json>& runs) {
    CertificateWriter writer({folder, {"Shop", "Customer"}, Paper::A4, "2027-01-04T09:00:00Z"});
    std::string why;
    EXPECT_TRUE(writer.Begin(&why)) << why;
    std::vector<std::string> written;
    for (const json& run : runs) EXPECT_TRUE(writer.Write(run, &written, &why)) << why;
    return written;
  };
  // Two runs of one drive started in the same second: two certificates.
  json again = HistoryRun("S1");
  again["endedAt"] = "2027-01-03T07:26:31Z";
  // A file of someone else's under the name a certificate would take stays as it is.
  std::filesystem::create_directories(folder);
  const std::string foreign = folder + "/" + CertificateFileStem(HistoryRun("S2")) + ".html";
  WriteAll(foreign, "<!DOCTYPE html><p>the customer's own notes</p>");
  const std::vector<json> runs = {HistoryRun("S1"), again, HistoryRun("S2")};
  const std::vector<std::string> first = batch(runs);
  const std::size_t perRun = PdfCertificatesBuilt() ? 2 : 1;
  ASSERT_EQ(first.size(), 3 * perRun);
  EXPECT_THAT(first[0], HasSubstr("S1_20270103T072546Z_PASS.html"));
  EXPECT_THAT(first[perRun], HasSubstr("S1_20270103T072546Z_PASS-2.html"));
  EXPECT_THAT(first[2 * perRun], HasSubstr("S2_20270103T072546Z_PASS-2.html"));
  EXPECT_EQ(ReadAll(foreign), "<!DOCTYPE html><p>the customer's own notes</p>");
  // The same history again, in another order, replaces each run's own rather than adding more.
  const std::vector<std::string> second = batch({runs[2], runs[1], runs[0]});
  EXPECT_EQ(std::set<std::string>(second.begin(), second.end()),
            std::set<std::string>(first.begin(), first.end()));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, first.size() + 1);
  const std::string page = ReadAll(first[0]);
  EXPECT_THAT(page, HasSubstr("Shop"));
  EXPECT_THAT(page, HasSubstr("For: Customer"));
  EXPECT_THAT(page, HasSubstr("Signature of the technician: T. Nguyen"));
  if (PdfCertificatesBuilt()) {
    EXPECT_EQ(ReadAll(first[1]).substr(0, 5), "%PDF-");
  } else {
    std::string pdf;
    std::string why;
    EXPECT_FALSE(CertificatePdf(CertificateOf(HistoryRun("S"), {}, "now"), Paper::A4, &pdf, &why));
    EXPECT_EQ(why, "PDF certificates are not part of this build");
  }

  // A file where the folder should be.
  WriteAll(dir.File("plain"), "x");
  CertificateWriter blocked({dir.File("plain"), {}, Paper::A4, "now"});
  std::string why;
  EXPECT_FALSE(blocked.Begin(&why));
  EXPECT_FALSE(why.empty());
}

#ifndef _WIN32
TEST(CertificateWriter, RefusesAFifoInTheCertificatesPlaceWithoutOpeningIt) {
  TempDir dir;
  const std::string stem = CertificateFileStem(HistoryRun("S1"));
  ASSERT_EQ(mkfifo(dir.File(stem + ".html").c_str(), 0600), 0);
  CertificateWriter writer({dir.File(""), {}, Paper::A4, "now"});
  std::string why;
  ASSERT_TRUE(writer.Begin(&why));
  std::vector<std::string> written;
  EXPECT_FALSE(writer.Write(HistoryRun("S1"), &written, &why));
  EXPECT_THAT(why, HasSubstr(stem + ".html: it is a FIFO, not a regular file"));
  EXPECT_TRUE(writer.Write(HistoryRun("S2"), &written, &why)) << why;
}
#endif

class CertificateSettings : public SimTest {};

TEST_F(CertificateSettings, ShopAndCustomerComeFromTheSettingsUnlessGiven) {
  EXPECT_EQ(PartiesFromSettings({}).shop, "");
  OSInfo osInfo;
  ASSERT_TRUE(osInfo.WriteRegistryString("ZELTA", "SHOP", "  Ostfront Repair  "));
  ASSERT_TRUE(osInfo.WriteRegistryString("ZELTA", "CUSTOMER", "ACME"));
  const CertificateParties stored = PartiesFromSettings({});
  EXPECT_EQ(stored.shop, "Ostfront Repair");
  EXPECT_EQ(stored.customer, "ACME");
  const CertificateParties given = PartiesFromSettings({"", "Fleet Ltd"});
  EXPECT_EQ(given.shop, "Ostfront Repair");
  EXPECT_EQ(given.customer, "Fleet Ltd");
}

}  // namespace
}  // namespace zelta::testing
