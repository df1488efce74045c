// The meanings of sense data, kept as one table rather than scattered strings.

#include <cstdio>
#include <string>

#include "drive/sense_data.h"

namespace zelta {

namespace {

// No key can equal this, since a std::uint8_t compared as int lies in 0..255.
constexpr int kAnyKey = -1;

// ascqLow..ascqHigh: a range of qualifiers with one meaning, whose text is followed by the
// qualifier in hexadecimal.
struct Meaning {
  // Held as int so that kAnyKey fits beside real keys; a row with a real key matches that key
  // alone.
  int senseKey;
  std::uint8_t asc;
  // Both bounds are inclusive. Equal bounds mark a single qualifier, whose text is returned
  // without a number after it.
  std::uint8_t ascqLow;
  std::uint8_t ascqHigh;
  const char* text;
};

// Searched from the top, and the first matching row wins, so a row for one particular key must
// stand above a kAnyKey row that covers the same codes. Gaps are allowed: 0x3A with qualifier 0x03
// has no row and does not borrow the text of 0x3A with 0x00, so the answer falls back to the sense
// key's name.
constexpr Meaning kMeanings[] = {
    {kAnyKey, 0x00, 0x00, 0x00, "no additional sense information"},
    {kAnyKey, 0x02, 0x00, 0x00, "no seek complete"},
    {kAnyKey, 0x04, 0x00, 0x00, "logical unit not ready, cause not reportable"},
    {kAnyKey, 0x04, 0x01, 0x01, "logical unit is in process of becoming ready"},
    {kAnyKey, 0x04, 0x02, 0x02, "logical unit not ready, initializing command required"},
    {kAnyKey, 0x04, 0x03, 0x03, "logical unit not ready, manual intervention required"},
    {kAnyKey, 0x04, 0x04, 0x04, "logical unit not ready, format in progress"},
    {kAnyKey, 0x04, 0x07, 0x07, "logical unit not ready, operation in progress"},
    {kAnyKey, 0x04, 0x08, 0x08, "logical unit not ready, long write in progress"},
    {kAnyKey, 0x05, 0x00, 0x00, "logical unit does not respond to selection"},
    {kAnyKey, 0x06, 0x00, 0x00, "no reference position found"},
    {kAnyKey, 0x08, 0x00, 0x00, "logical unit communication failure"},
    {kAnyKey, 0x08, 0x01, 0x01, "logical unit communication time-out"},
    {kAnyKey, 0x08, 0x02, 0x02, "logical unit communication parity error"},
    {kAnyKey, 0x09, 0x00, 0x00, "track following error"},
    {kAnyKey, 0x09, 0x01, 0x01, "tracking servo failure"},
    {kAnyKey, 0x09, 0x02, 0x02, "focus servo failure"},
    {kAnyKey, 0x09, 0x03, 0x03, "spindle servo failure"},
    {kAnyKey, 0x09, 0x04, 0x04, "head select fault"},
    {kAnyKey, 0x0C, 0x00, 0x00, "write error"},
    {kAnyKey, 0x11, 0x00, 0x00, "unrecovered read error"},
    {kAnyKey, 0x15, 0x00, 0x00, "random positioning error"},
    {kAnyKey, 0x15, 0x01, 0x01, "mechanical positioning error"},
    {kAnyKey, 0x15, 0x02, 0x02, "positioning error detected by read of medium"},
    {kAnyKey, 0x1A, 0x00, 0x00, "parameter list length error"},
    {kAnyKey, 0x20, 0x00, 0x00, "invalid command operation code"},
    {kAnyKey, 0x21, 0x00, 0x00, "logical block address out of range"},
    {kAnyKey, 0x24, 0x00, 0x00, "invalid field in CDB"},
    {kAnyKey, 0x25, 0x00, 0x00, "logical unit not supported"},
    {kAnyKey, 0x26, 0x00, 0x00, "invalid field in parameter list"},
    {kAnyKey, 0x26, 0x01, 0x01, "parameter not supported"},
    {kAnyKey, 0x26, 0x02, 0x02, "parameter value invalid"},
    {kAnyKey, 0x28, 0x00, 0x00, "not ready to ready change, medium may have changed"},
    {kAnyKey, 0x29, 0x00, 0x00, "power on, reset, or bus device reset occurred"},
    {kAnyKey, 0x29, 0x01, 0x01, "power on occurred"},
    {kAnyKey, 0x29, 0x02, 0x02, "SCSI bus reset occurred"},
    {kAnyKey, 0x29, 0x03, 0x03, "bus device reset function occurred"},
    {kAnyKey, 0x29, 0x04, 0x04, "device internal reset"},
    {kAnyKey, 0x2A, 0x00, 0x00, "parameters changed"},
    {kAnyKey, 0x2C, 0x00, 0x00, "command sequence error"},
    {kAnyKey, 0x30, 0x00, 0x00, "incompatible medium installed"},
    {kAnyKey, 0x31, 0x00, 0x00, "medium format corrupted"},
    {kAnyKey, 0x39, 0x00, 0x00, "saving parameters not supported"},
    {kAnyKey, 0x3A, 0x00, 0x00, "medium not present"},
    {kAnyKey, 0x3A, 0x01, 0x01, "medium not present, tray closed"},
    {kAnyKey, 0x3A, 0x02, 0x02, "medium not present, tray open"},
    {kAnyKey, 0x3E, 0x00, 0x00, "logical unit has not self-configured yet"},
    {kAnyKey, 0x3E, 0x01, 0x01, "logical unit failure"},
    {kAnyKey, 0x3E, 0x02, 0x02, "time-out on logical unit"},
    {kAnyKey, 0x3E, 0x03, 0x03, "logical unit failed self-test"},
    {kAnyKey, 0x40, 0x00, 0x00, "RAM failure"},
    {kAnyKey, 0x40, 0x80, 0xFF, "diagnostic failure on component"},
    {kAnyKey, 0x44, 0x00, 0x00, "internal target failure"},
    {kAnyKey, 0x4E, 0x00, 0x00, "overlapped commands attempted"},
    {kAnyKey, 0x53, 0x00, 0x00, "media load or eject failed"},
    {kAnyKey, 0x53, 0x02, 0x02, "medium removal prevented"},
    {kAnyKey, 0x57, 0x00, 0x00, "unable to recover table of contents"},
    {kAnyKey, 0x5A, 0x01, 0x01, "operator medium removal request"},
    {kAnyKey, 0x5D, 0x00, 0x00, "failure prediction threshold exceeded"},
    {kAnyKey, 0x65, 0x00, 0x00, "voltage fault"},
};

// Indexed by the sense key itself, so the order is fixed and all sixteen places must be filled:
// key 4 is "hardware error".
constexpr const char* kSenseKeyNames[16] = {
    "no sense",       "recovered error", "not ready",      "medium error",
    "hardware error", "illegal request", "unit attention", "data protect",
    "blank check",    "vendor specific", "copy aborted",   "aborted command",
    "obsolete",       "volume overflow", "miscompare",     "reserved",
};

}  // namespace

// Scans the table for the code and qualifier, and turns to the key names when no row fits. Key 4
// with 0x40/0x81 lands in the range row and gives "diagnostic failure on component 81"; key 4 with
// 0x40/0x01 misses both 0x40 rows and gives "hardware error".
std::string SenseMeaning(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) {
  for (const Meaning& m : kMeanings) {
    if ((m.senseKey != kAnyKey && m.senseKey != senseKey) || m.asc != asc || ascq < m.ascqLow ||
        ascq > m.ascqHigh) {
      continue;
    }
    if (m.ascqLow == m.ascqHigh) return m.text;
    // Two hexadecimal digits and the terminator take three of the four bytes, even for 0xFF.
    char qualifier[4];
    std::snprintf(qualifier, sizeof qualifier, "%02X", unsigned{ascq});
    return std::string(m.text) + " " + qualifier;
  }
  // The mask keeps the index in 0..15, whatever the caller passes: 0x14 reads entry 4.
  return kSenseKeyNames[senseKey & 0x0F];
}

// Works without the table, so codes that have no meaning listed can still be shown.
std::string SenseCode(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) {
  // The longest result, "F/FF/FF", needs eight bytes with its terminator.
  char text[16];
  // The key is cut to one digit and the other two keep a leading zero, so 2, 0x04, 0x01 becomes
  // "2/04/01".
  std::snprintf(text, sizeof text, "%X/%02X/%02X", unsigned{senseKey} & 0x0Fu, unsigned{asc},
                unsigned{ascq});
  return text;
}

}  // namespace zelta
