// What the window's runs leave behind: the history line kept before any box of the run's ending
// waits for the operator, the drive's serial number read once and nothing else of its identity,
// and a press of Start with nothing ticked that sends and keeps nothing past the readiness wait.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/record/certificate.h"
#include "platform/sim/firmware_drive.h"
#include "temp_dir.h"
#include "window_logic_fixture.h"

namespace zelta::testing {
namespace {

using Kind = WindowView::BoxKind;

std::vector<nlohmann::json> HistoryLines(const std::string& state) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(ReadAll(state + "/zelta/history.jsonl"));
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class WindowEvidenceTest : public WindowLogicTest {
 protected:
  WindowEvidenceTest() : state(folder.File("state")) {}

  void AddDrive(sim::FirmwareConfig config) {
    config.model = *sim::FindDriveModel("kd4411r");
    config.medium = true;
    config.powerOnSeconds = 0;
    sim::SimDevice device;
    device.letter = 'E';
    device.drive = std::make_shared<sim::FirmwareDrive>(config);
    pc().AddDevice(device);
  }

  int Sent(std::uint8_t opcode, std::uint8_t byte1, std::uint8_t byte2) {
    int count = 0;
    for (const sim::CommandLogEntry& entry : pc().CommandLog()) {
      count += entry.cdb[0] == opcode && entry.cdb[1] == byte1 && entry.cdb[2] == byte2 ? 1 : 0;
    }
    return count;
  }

  TempDir folder;
  ScopedStateHome state;
};

TEST_F(WindowEvidenceTest, EachRunIsKeptBeforeItsBoxesAndTheSerialIsReadOnce) {
  sim::FirmwareConfig config;
  config.serial = "KB-7";
  AddDrive(config);
  WindowLogic& frm = Start();
  const int standardInquiries = Sent(sim::kOpInquiry, 0, 0);
  std::vector<std::size_t> linesAtBox;
  view->onBox = [&](const FakeWindowView::Box&) {
    linesAtBox.push_back(HistoryLines(folder.File("state")).size());
  };
  // Save Log ticked without a path: its warning comes before the completion box, as ever, and the
  // run is kept before either.
  view->saveLog = true;
  frm.cmdStartTestClick();
  frm.cmdStartTestClick();
  ASSERT_EQ(view->boxes.size(), 4u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Warning);
  EXPECT_EQ(view->boxes[1].text, kComplete);
  EXPECT_EQ(linesAtBox, (std::vector<std::size_t>{1, 1, 2, 2}));

  const std::vector<nlohmann::json> lines = HistoryLines(folder.File("state"));
  ASSERT_EQ(lines.size(), 2u);
  for (const nlohmann::json& line : lines) {
    EXPECT_EQ(line.at("ended"), "completed");
    EXPECT_EQ(line.at("drive").at("serial"), "KB-7");
  }
  // Discovery's standard data serve; the serial's page is asked once for both runs.
  EXPECT_EQ(Sent(sim::kOpInquiry, 0, 0), standardInquiries);
  EXPECT_EQ(Sent(sim::kOpInquiry, 1, 0x80), 1);
  EXPECT_EQ(Sent(sim::kOpInquiry, 1, 0x00), 0);
}

// The window menu's "Save report...": this session's runs, as the printable page or as their
// certificates, whether the history keeps them or not.
TEST_F(WindowEvidenceTest, SaveReportWritesThisSessionsRunsAsAPageOrTheirCertificates) {
  sim::FirmwareConfig config;
  config.serial = "KB-7";
  AddDrive(config);
  WindowLogic& frm = Start();
  // Nothing to report before the first run.
  frm.mnuSaveReportClick();
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Information);
  EXPECT_EQ(view->boxes[0].text, kNoRunToReport);
  EXPECT_TRUE(view->saveFilters.empty());

  frm.cmdStartTestClick();
  frm.cmdStartTestClick();
  view->boxes.clear();
  const std::string page = folder.File("session.html");
  const std::string pdf = folder.File("session.PDF");
  view->saveAnswers = {page, pdf, "", folder.File("")};
  frm.mnuSaveReportClick();
  frm.mnuSaveReportClick();
  frm.mnuSaveReportClick();  // cancelled: nothing happens
  ASSERT_EQ(view->saveFilters.size(), 3u);
  EXPECT_EQ(view->saveFilters[0], PdfCertificatesBuilt()
                                      ? std::string(kHtmlReportFilter) + "|" + kPdfReportFilter
                                      : std::string(kHtmlReportFilter));
  EXPECT_TRUE(view->boxes.empty());
  const std::string html = ReadAll(page);
  EXPECT_NE(html.find("<dt>Drive runs</dt><dd>2</dd>"), std::string::npos);
  EXPECT_NE(html.find("KB-7"), std::string::npos);
  EXPECT_NE(html.find(" (UTC) from this session's runs.</p>"), std::string::npos);
  if (PdfCertificatesBuilt()) {
    EXPECT_EQ(ReadAll(pdf).substr(0, 5), "%PDF-");
  } else {
    // Without PDF the name asked for gets the page.
    EXPECT_EQ(ReadAll(pdf).substr(0, 15), "<!DOCTYPE html>");
  }

  // A place that cannot take the file is said, with why.
  frm.mnuSaveReportClick();
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Error);
  EXPECT_EQ(view->boxes[0].text.rfind("The report was not written: " + folder.File("") + ": ", 0),
            0u);
}

TEST_F(WindowEvidenceTest, ATrayFailureIsKeptBeforeItsErrorBox) {
  sim::FirmwareConfig config;
  config.ejectJammed = true;
  AddDrive(config);
  WindowLogic& frm = Start();
  std::vector<std::size_t> linesAtBox;
  view->onBox = [&](const FakeWindowView::Box&) {
    linesAtBox.push_back(HistoryLines(folder.File("state")).size());
  };
  frm.cmdStartTestClick();
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Error);
  EXPECT_EQ(linesAtBox, std::vector<std::size_t>{1});
  EXPECT_EQ(HistoryLines(folder.File("state")).at(0).at("ended"), "tray-out-failed");
}

TEST_F(WindowEvidenceTest, NothingTickedSendsAndKeepsNothingPastTheReadinessWait) {
  sim::FirmwareConfig config;
  config.offered = {};
  AddDrive(config);
  WindowLogic& frm = Start();
  pc().ClearCommandLog();
  frm.cmdStartTestClick();
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].text, "No test item selected !");
  for (const sim::CommandLogEntry& entry : pc().CommandLog()) {
    EXPECT_EQ(entry.cdb[0], sim::kOpTestUnitReady);
  }
  EXPECT_TRUE(HistoryLines(folder.File("state")).empty());
}

// The system asks the program to end (SIGTERM, a hang-up, the session ending) during a run: the run
// stops after its command, loads the tray, is kept as interrupted, and the window closes after it.
TEST_F(WindowEvidenceTest, AnEndAskedForDuringARunStopsItKeepsItAndThenCloses) {
  sim::FirmwareConfig config;
  AddDrive(config);
  WindowLogic& frm = Start();
  int items = 0;
  view->onMessage = [&](const std::string& text) {
    if (text == "Start testing ..." && ++items == 2) frm.EndRequested();
  };
  pc().ClearCommandLog();
  frm.cmdStartTestClick();
  EXPECT_TRUE(view->closed);
  EXPECT_TRUE(view->boxes.empty());
  const std::vector<nlohmann::json> lines = HistoryLines(folder.File("state"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("ended"), "interrupted");
  EXPECT_EQ(lines[0].at("items").at(0).at("result"), "pass");
  EXPECT_EQ(lines[0].at("items").at(1).at("result"), "not-run");
  const std::vector<sim::CommandLogEntry> sent = pc().CommandLog();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().cdb[0], sim::kOpStartStopUnit);
  EXPECT_EQ(sent.back().cdb[4], 0x03);  // the tray loaded

  // Without a run the window closes at once.
  WindowLogic& again = Start();
  again.EndRequested();
  EXPECT_TRUE(view->closed);
}

}  // namespace
}  // namespace zelta::testing
