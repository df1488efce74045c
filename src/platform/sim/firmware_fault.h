#pragma once
// Faults that a simulated drive's firmware injects into its answers, one rule per command kind.

#include <cstdint>
#include <optional>
#include <vector>

namespace zelta::sim {

enum class FaultAction : std::uint8_t {
  Sense,      // CHECK CONDITION with the rule's sense data; the command does nothing
  Transport,  // the command never completes on the bus
  Timeout,    // the drive never answers; the host's time-out expires
  Lie,        // the command works, but a length field of its data claims more than there is
};

// Which length field a lying answer inflates.
enum class LieField : std::uint8_t {
  Length,      // the answer's own length field (INQUIRY additional length, data lengths)
  Descriptor,  // GET CONFIGURATION: the additional length of the first feature descriptor
};

struct Fault {
  std::uint8_t opcode = 0;
  std::optional<std::uint8_t> sub;  // for 0xE6: the sub-command; unset matches every one
  std::uint32_t occurrence = 0;     // the n-th matching command, counted from 1; 0: every one
  FaultAction action = FaultAction::Sense;
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  LieField lieField = LieField::Length;
  std::optional<std::uint32_t> lieValue;  // unset: the field's largest value

  bool Matches(std::uint8_t cdbOpcode, std::uint8_t cdbSub) const {
    return cdbOpcode == opcode && (!sub || *sub == cdbSub);
  }
};

// Bits of the length field a lying answer of this command can inflate; 0 when the command returns
// no such field and cannot lie that way.
int LieFieldBits(std::uint8_t opcode, std::optional<std::uint8_t> sub, LieField field);

// Writes the lie into a complete answer of the command (before it is cut to the allocation).
void ApplyLie(const Fault& fault, std::uint8_t cdbSub, std::vector<std::uint8_t>& data);

}  // namespace zelta::sim
