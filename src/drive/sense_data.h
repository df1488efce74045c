#pragma once
// Sense data as drives and bridges send them: the fixed format (response codes 0x70/0x71) and the
// descriptor format (0x72/0x73), read without ever going past the bytes that arrived.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelta {

// Sense keys and additional sense codes the session acts on.
inline constexpr std::uint8_t kSenseNoSense = 0x0;
inline constexpr std::uint8_t kSenseNotReady = 0x2;
inline constexpr std::uint8_t kSenseMediumError = 0x3;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x5;
inline constexpr std::uint8_t kSenseUnitAttention = 0x6;
inline constexpr std::uint8_t kAscNotReady = 0x04;
inline constexpr std::uint8_t kAscMediumNotPresent = 0x3A;

struct SenseData {
  bool valid = false;       // a response code of either format was found
  bool descriptor = false;  // descriptor format
  bool deferred = false;    // about an earlier command (0x71/0x73)
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};

// bytes may be null when length is 0. A field beyond length reads 0; an unknown response code
// yields no sense at all.
SenseData DecodeSense(const std::uint8_t* bytes, std::size_t length);

// What a drive means by its answer, from one table: the additional sense code and qualifier when
// the table knows them ("diagnostic failure on component 81"), else the sense key's name
// ("hardware error"). Never empty.
std::string SenseMeaning(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq);
// The answer as operators and drive makers write it: "4/40/81" (key, ASC, ASCQ in hexadecimal).
std::string SenseCode(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq);

}  // namespace zelta
