/*
 * Keeps a fixed catalogue of simulated drives and derives from it what a drive reports. The
 * catalogue is built once, on first use, and lookups by name hand out pointers into it.
 * InquiryData lays a model's texts out as fixed-width fields, and WriteSpeeds turns its top speed
 * into a list of steps.
 */
#include "platform/sim/drive_models.h"

#include <algorithm>

namespace zelta::sim {

namespace {

// Adding 0.5 before the cast rounds to the nearest kB/s: 44x is 7761.6 and gives 7762, 48x is
// 8467.2 and gives 8467. The result has to fit 16 bits, which holds up to about 371x.
constexpr std::uint16_t Speed(double times) {
  return static_cast<std::uint16_t>(times * 176.4 + 0.5);  // 1x CD is 176.4 kB/s
}

// A new model needs a name of its own, since FindDriveModel returns the first match. InquiryData
// has room for 8 characters of vendor, 16 of product, 4 of revision and 20 of vendorSpecific;
// PadField cuts off anything longer. The order here is also the order of DriveModelNames.
std::vector<DriveModel> BuildModels() {
  std::vector<DriveModel> models;

  DriveModel kaldor;
  kaldor.name = "kd4411r";
  kaldor.description = "KALDOR CD-RW KD4411R, the drive with the self-test feature";
  kaldor.vendor = "KALDOR";
  kaldor.product = "CD-RW  KD4411R";
  kaldor.revision = "1.20";
  kaldor.vendorSpecific = "2003/05/16";
  kaldor.readCaps = kReadCdR | kReadCdRw | 0x04;  // 0x04: Method 2
  kaldor.writeCaps = kWriteCdR | kWriteCdRw | kWriteTest;
  kaldor.maxReadSpeed = Speed(48);
  kaldor.maxWriteSpeed = Speed(44);
  kaldor.profiles = {kProfileCdRw, kProfileCdR, kProfileCdRom};
  kaldor.selfTest = true;
  models.push_back(kaldor);

  DriveModel cdrom;
  cdrom.name = "cdrom";
  cdrom.description = "ORVANTE OCD-5240, a plain CD-ROM reader";
  cdrom.vendor = "ORVANTE";
  cdrom.product = "CD-ROM OCD-5240";
  cdrom.revision = "2.01";
  cdrom.vendorSpecific = "2002/11/04";
  cdrom.readCaps = kReadCdR | kReadCdRw;
  cdrom.maxReadSpeed = Speed(52);
  cdrom.profiles = {kProfileCdRom};
  models.push_back(cdrom);

  DriveModel dvdrom;
  dvdrom.name = "dvdrom";
  dvdrom.description = "MERIDAQ MD-1648, a DVD-ROM reader";
  dvdrom.vendor = "MERIDAQ";
  dvdrom.product = "DVD-ROM MD-1648";
  dvdrom.revision = "1.04";
  dvdrom.vendorSpecific = "2003/02/21";
  dvdrom.readCaps = kReadCdR | kReadCdRw | kReadDvdRom | kReadDvdR;
  dvdrom.maxReadSpeed = Speed(48);
  dvdrom.profiles = {kProfileDvdRom, kProfileCdRom};
  models.push_back(dvdrom);

  DriveModel cdrw;
  cdrw.name = "cdrw";
  cdrw.description = "TESSARA TR-5232, a CD-RW writer without the self-test feature";
  cdrw.vendor = "TESSARA";
  cdrw.product = "CD-RW TR-5232";
  cdrw.revision = "1.10";
  cdrw.vendorSpecific = "2003/01/09";
  cdrw.readCaps = kReadCdR | kReadCdRw | 0x04;
  cdrw.writeCaps = kWriteCdR | kWriteCdRw | kWriteTest;
  cdrw.maxReadSpeed = Speed(52);
  cdrw.maxWriteSpeed = Speed(52);
  cdrw.profiles = {kProfileCdRw, kProfileCdR, kProfileCdRom};
  models.push_back(cdrw);

  DriveModel combo;
  combo.name = "combo";
  combo.description = "BRELLIN BC-2452, a CD-RW writer that reads DVD";
  combo.vendor = "BRELLIN";
  combo.product = "COMBO BC-2452";
  combo.revision = "0.9B";
  combo.vendorSpecific = "2003/07/30";
  combo.readCaps = kReadCdR | kReadCdRw | 0x04 | kReadDvdRom | kReadDvdR;
  combo.writeCaps = kWriteCdR | kWriteCdRw | kWriteTest;
  combo.maxReadSpeed = Speed(52);
  combo.maxWriteSpeed = Speed(24);
  combo.profiles = {kProfileCdRw, kProfileCdR, kProfileDvdRom, kProfileCdRom};
  models.push_back(combo);

  DriveModel writer;
  writer.name = "dvd-writer";
  writer.description = "VELMONT VDR-1620, a DVD writer for all four DVD recordable formats";
  writer.vendor = "VELMONT";
  writer.product = "DVD-RW VDR-1620";
  writer.revision = "B1.3";
  writer.vendorSpecific = "2004/03/12";
  writer.readCaps = kReadCdR | kReadCdRw | 0x04 | kReadDvdRom | kReadDvdR | 0x20;  // 0x20: DVD-RAM
  writer.writeCaps = kWriteCdR | kWriteCdRw | kWriteTest | kWriteDvdR;
  writer.maxReadSpeed = Speed(48);
  writer.maxWriteSpeed = Speed(32);
  writer.profiles = {kProfileDvdPlusR,
                     kProfileDvdPlusRw,
                     kProfileDvdRwSequential,
                     kProfileDvdRwRestricted,
                     kProfileDvdRSequential,
                     kProfileDvdRom,
                     kProfileCdRw,
                     kProfileCdR,
                     kProfileCdRom};
  models.push_back(writer);

  DriveModel plus;
  plus.name = "dvd-plus";
  plus.description = "VELMONT VDP-0840, a DVD+R/+RW writer";
  plus.vendor = "VELMONT";
  plus.product = "DVD+RW VDP-0840";
  plus.revision = "1.02";
  plus.vendorSpecific = "2003/10/02";
  plus.readCaps = kReadCdR | kReadCdRw | 0x04 | kReadDvdRom;
  plus.writeCaps = kWriteCdR | kWriteCdRw | kWriteTest;
  plus.maxReadSpeed = Speed(40);
  plus.maxWriteSpeed = Speed(24);
  plus.profiles = {kProfileDvdPlusR, kProfileDvdPlusRw, kProfileDvdRom,
                   kProfileCdRw,     kProfileCdR,       kProfileCdRom};
  models.push_back(plus);

  // Copied from the finished cdrom entry, so a change to that drive's capabilities, speed or
  // profiles reaches this model and the next one as well.
  DriveModel mute = cdrom;
  mute.name = "mute";
  mute.description = "SILQUEN SQ-52, a CD-ROM whose firmware never answers INQUIRY";
  mute.vendor = "SILQUEN";
  mute.product = "CD-ROM SQ-52";
  mute.revision = "0.01";
  mute.vendorSpecific = "";
  mute.answersInquiry = false;
  models.push_back(mute);

  // Copies cdrom rather than mute, so that the answersInquiry = false set above does not carry
  // over.
  DriveModel blank = cdrom;
  blank.name = "blank-id";
  blank.description = "a CD-ROM whose INQUIRY data carry 24 zero bytes of vendor and product";
  blank.vendor.clear();
  blank.product.clear();
  blank.revision = "1.00";
  blank.vendorSpecific.clear();
  blank.zeroIdentification = true;
  models.push_back(blank);

  return models;
}

// Nothing checks the bounds here: offset + width must not exceed kInquiryLength. The furthest
// field written below ends at 36 + 20 = 56.
void PutField(std::array<std::uint8_t, kInquiryLength>& data, std::size_t offset,
              const std::string& text, std::size_t width) {
  const std::string padded = PadField(text, width);
  std::copy(padded.begin(), padded.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

const std::vector<DriveModel>& DriveModels() {
  // Initialised once even when several threads arrive together, and constant afterwards, so
  // references and pointers to its elements stay valid until static objects are destroyed at exit.
  static const std::vector<DriveModel> models = BuildModels();
  return models;
}

// The match is exact, including case; an unknown name gives null. The caller does not own the
// model.
const DriveModel* FindDriveModel(std::string_view name) {
  for (const DriveModel& model : DriveModels()) {
    if (model.name == name) return &model;
  }
  return nullptr;
}

std::string DriveModelNames() {
  std::string names;
  for (const DriveModel& model : DriveModels()) {
    if (!names.empty()) names += ", ";
    names += model.name;
  }
  return names;
}

// Lists the speeds in kB/s, fastest first, or nothing for a drive that cannot write. A maximum of
// 24x (4234) yields 4234, 2822, 1411 and 706. A maximum between two steps is not listed itself,
// only the steps below it.
std::vector<std::uint16_t> WriteSpeeds(const DriveModel& model) {
  std::vector<std::uint16_t> speeds;
  if (model.writeCaps == 0) return speeds;
  for (double times : {52.0, 48.0, 44.0, 40.0, 32.0, 24.0, 16.0, 8.0, 4.0}) {
    // Both sides come from Speed, so they are rounded alike and a drive's own top step passes the
    // comparison.
    if (Speed(times) <= model.maxWriteSpeed) speeds.push_back(Speed(times));
  }
  return speeds;
}

// Returns exactly width characters: "KALDOR" at width 8 gains two spaces, and longer text loses
// its end.
std::string PadField(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

// Does not look at answersInquiry, so a caller simulating a silent drive has to test that itself.
std::array<std::uint8_t, kInquiryLength> InquiryData(const DriveModel& model) {
  std::array<std::uint8_t, kInquiryLength> data{};
  data[0] = 0x05;  // peripheral device type: CD/DVD device
  data[1] = 0x80;  // removable medium
  data[2] = 0x00;  // ATAPI drives claim no ANSI version
  data[3] = 0x32;  // ATAPI version 3, response data format 2
  // Additional length: the count of bytes after this one, hence the total less bytes 0 to 4.
  data[4] = static_cast<std::uint8_t>(kInquiryLength - 5);
  // Empty strings alone would not do for such a drive, because PutField would fill the fields with
  // spaces. Skipping both calls leaves bytes 8 to 31 at the zeros they were initialised with.
  if (!model.zeroIdentification) {
    PutField(data, 8, model.vendor, 8);
    PutField(data, 16, model.product, 16);
  }
  PutField(data, 32, model.revision, 4);
  // An empty text still writes its field, as 20 spaces.
  PutField(data, 36, model.vendorSpecific, 20);
  return data;
}

}  // namespace zelta::sim
