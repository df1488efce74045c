/*
 * Turns the record of one run, a JSON object, into the texts of a certificate, the name stem of
 * its file and a mark that identifies the run. CertificateOf does the main work: it reads the
 * record through the lookup helpers, words the verdict, and passes text from the record through
 * DisplayText or fixed wordings, so that whatever draws the page only has to place it. The shop
 * and customer come in ready from PartiesFromSettings. The bar code is handed over as bare widths,
 * which the two functions on modules later size in millimetres. Nothing here keeps state between
 * calls.
 */
#include "app/record/certificate.h"

#include <algorithm>
#include <cstring>

#include "app/record/code128.h"
#include "app/record/history.h"
#include "app/record/report_writers.h"
#include "app/record/run_fields.h"
#include "app/self_test_items.h"
#include "util/os_info.h"
#include "zelta_version.h"

namespace zelta {

namespace {

using nlohmann::json;

// Each part of a file name at most this long: model and serial come from the drive.
constexpr std::size_t kStemPartLength = 48;

// Bars of at least 0.19 mm print and scan on an office laser printer; 0.33 mm is the usual width.
constexpr double kNarrowestModuleMm = 0.19;
constexpr double kModuleMm = 0.33;
// This width includes the quiet zones, because it is divided by BarcodeModules, which counts them.
constexpr double kWidestCodeMm = 70.0;

// Gives the value without spaces or tabs at either end. A setting that can't be read and one that
// is blank both come back empty, so callers need only one test.
std::string Setting(const char* name) {
  OSInfo osInfo;
  char buffer[OSInfo::kRegistryBufferSize] = {};
  if (!osInfo.ReadRegistryString("ZELTA", name, buffer)) return {};
  // strnlen stops at the end of the buffer even if the value fills it without a terminating zero.
  std::string value(buffer, strnlen(buffer, sizeof buffer));
  const std::size_t begin = value.find_first_not_of(" \t");
  const std::size_t end = value.find_last_not_of(" \t");
  return begin == std::string::npos ? std::string() : value.substr(begin, end - begin + 1);
}

// Letters and digits stay; every other run of bytes becomes one '-'.
std::string StemPart(const std::string& text, const char* otherwise) {
  std::string part;
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      part += c;
    } else if (!part.empty() && part.back() != '-') {
      part += '-';
    }
    // Tested after each byte, so a part never exceeds the limit. The cut may fall just after a
    // '-', which is why trailing ones are removed only after the loop.
    if (part.size() >= kStemPartLength) break;
  }
  while (!part.empty() && part.back() == '-') part.pop_back();
  return part.empty() ? otherwise : part;
}

// Removes trailing spaces only; leading ones and other white space stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The tray endings are looked at before the general FAIL wording, since they name the fault more
// exactly. A verdict other than the three tested for falls through to the last sentence, which
// quotes how the run ended.
std::string VerdictNote(const json& run, const std::string& verdict, long long cycles) {
  const std::string ended = TextAt(run, "ended");
  const std::string over =
      cycles > 1 ? " in each of the " + std::to_string(cycles) + " cycles" : "";
  if (verdict == "PASS") return "Every self-test item that was run passed" + over + ".";
  if (verdict == "FAIL") {
    if (ended == "tray-out-failed") return "The tray did not move out: the drive is at fault.";
    if (ended == "tray-in-failed") return "The tray did not move in: the drive is at fault.";
    return cycles > 1 ? "At least one self-test item failed in at least one of the " +
                            std::to_string(cycles) + " cycles."
                      : "At least one self-test item failed.";
  }
  if (verdict == "INTERRUPTED") {
    return "The test was interrupted before it was complete: this is no verdict on the drive.";
  }
  return "The drive could not be tested (" + Or(ended, "no record of why") + ").";
}

// An unknown source gives an empty string, never null: CertificateOf reads the first character to
// decide whether to add the row.
const char* SerialSourceText(const std::string& source) {
  if (source == "unit-serial-page") return "the drive's unit serial number page";
  if (source == "serial-feature") return "the drive's serial number feature";
  return "";
}

std::string ResultText(const std::string& result) {
  if (result == "pass") return "PASS";
  if (result == "fail") return "FAIL";
  return "not run";
}

}  // namespace

// Shop and customer fall back separately, so a given shop can stand beside a customer from the
// settings. A setting is read only when its value was not given.
CertificateParties PartiesFromSettings(const CertificateParties& given) {
  return {given.shop.empty() ? Setting("SHOP") : given.shop,
          given.customer.empty() ? Setting("CUSTOMER") : given.customer};
}

PaperSize SizeOf(Paper paper) {
  return paper == Paper::Letter ? PaperSize{215.9, 279.4} : PaperSize{210.0, 297.0};
}

CertificateContent CertificateOf(const json& run, const CertificateParties& parties,
                                 const std::string& writtenAt) {
  CertificateContent content;
  const json& drive = ObjectAt(run, "drive");
  const long long cycles = RepeatedCycles(run);
  content.shop = DisplayText(parties.shop);
  content.customer = DisplayText(parties.customer);
  content.verdict = RunVerdict(run);
  content.verdictNote = VerdictNote(run, content.verdict, cycles);
  content.driveName = DisplayText(Or(DriveName(run), "No drive"));
  const std::string serial = SerialOf(run);
  content.serial = DisplayText(serial);
  // Encoded from the serial as SerialOf returns it, not from its display text, so that a scan
  // yields the recorded serial.
  content.barcode = Code128Widths(serial);

  content.drive = {{"Vendor", DisplayText(Trimmed(TextAt(drive, "vendor")))},
                   {"Product", DisplayText(Trimmed(TextAt(drive, "product")))},
                   {"Revision", DisplayText(Trimmed(TextAt(drive, "revision")))},
                   {"Serial number",
                    Or(content.serial, SerialNotRead(run) ? "not read: the drive was refused, or "
                                                            "its run ended at the item check"
                                                          : "none reported by the drive")}};
  if (const char* source = SerialSourceText(TextAt(drive, "serialSource")); *source != '\0') {
    content.drive.push_back({"Serial read from", source});
  }
  content.drive.push_back({"Asset", DisplayText(Or(TextAt(run, "asset"), "not given"))});
  const std::string letter = LetterOf(drive);
  content.drive.push_back(
      {"Address", DisplayText(AddressOf(drive) + (letter.empty() ? "" : " " + letter))});

  content.technician = DisplayText(TextAt(run, "operator"));
  content.test = {{"Customer", Or(content.customer, "not given")},
                  {"Started (UTC)", DisplayText(TextAt(run, "startedAt")), true},
                  {"Ended (UTC)", DisplayText(TextAt(run, "endedAt")), true},
                  {"Run ended", DisplayText(TextAt(run, "ended"))}};
  if (cycles > 1) {
    content.test.push_back({"Cycles", std::to_string(cycles) + " (items: the last cycle)"});
  }
  content.test.push_back({"Computer", DisplayText(Or(TextAt(run, "host"), "unknown"))});
  content.test.push_back({"Technician", Or(content.technician, "not given")});
  content.test.push_back({"Tested with", "ZELTA " + DisplayText(TextAt(run, "zeltaVersion"))});

  content.repeated = cycles > 1;
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const json& item = ItemOf(run, itemIndex);
    // An item without an entry in the record gets no row, which differs from a row reading "not
    // run".
    if (item.is_null()) continue;
    CertificateItemRow row{ItemAt(itemIndex).caption, ResultText(TextAt(item, "result")),
                           DecimalText(ObjectAt(item, "seconds")), DisplayText(ReasonOf(item)), ""};
    // With 3 passes and 1 failure the cell reads "3 / 1"; for a single run it stays empty.
    if (content.repeated) {
      const json& count = CountOf(run, itemIndex);
      row.counts = CountText(count, "passed") + " / " + CountText(count, "failed");
    }
    content.items.push_back(std::move(row));
  }
  // Only a JSON boolean true matches; a missing value, a number or the text "true" does not.
  if (ObjectAt(run, "simulated") == true) {
    content.simulatedNote = "Simulated PC: this run tested a simulated drive, not a real one.";
  }
  content.footer = "Written " + DisplayText(writtenAt) +
                   " (UTC) from the record of the run, by ZELTA " + kVersionText + ".";
  content.writtenAt = DisplayText(writtenAt);
  content.runMark = CertificateRunMark(run);
  content.title = "Self-test certificate: " + content.driveName +
                  (content.serial.empty() ? "" : ", serial " + content.serial);
  return content;
}

int BarcodeModules(const std::vector<int>& widths) {
  int modules = 2 * kCode128QuietModules;
  for (const int width : widths) modules += width;
  return modules;
}

// Up to 212 modules keep the full 0.33 mm (70 / 212 is just over 0.33). Longer symbols shrink to
// fit: 300 modules give about 0.233 mm. From 369 modules on the result would fall below 0.19 mm,
// so 0 is returned.
double BarcodeModuleMm(const std::vector<int>& widths) {
  const double module = std::min(kModuleMm, kWidestCodeMm / BarcodeModules(widths));
  return module < kNarrowestModuleMm ? 0.0 : module;
}

// The time of writing is left out, so writing the same run's certificate again gives the same
// mark. Changing the fields, their order or the separators would stop pages already written from
// matching their run.
std::string CertificateRunMark(const json& run) {
  const json& drive = ObjectAt(run, "drive");
  const std::string key = TextAt(run, "startedAt") + " " + TextAt(run, "endedAt") + " " +
                          TextAt(run, "host") + " " + AddressOf(drive) + " " + SerialOf(run);
  return "<meta name=\"zelta-run\" content=\"" + HtmlText(key) + "\">";
}

std::string CertificateFileStem(const json& run) {
  const json& drive = ObjectAt(run, "drive");
  // With vendor and product both empty this is a single space, which StemPart turns into
  // "no-drive".
  const std::string model =
      Trimmed(TextAt(drive, "vendor")) + " " + Trimmed(TextAt(drive, "product"));
  std::string moment = TextAt(run, "startedAt");
  // Without these two erasures StemPart would keep the moment in pieces, as 2027-01-03T07-25-46Z
  // instead of 20270103T072546Z.
  std::erase(moment, ':');
  std::erase(moment, '-');
  // StemPart never yields '_', so the underscores here always separate exactly four parts.
  return StemPart(model, "no-drive") + "_" + StemPart(SerialOf(run), "no-serial") + "_" +
         StemPart(moment, "no-date") + "_" + StemPart(RunVerdict(run), "NOT-TESTED");
}

}  // namespace zelta
