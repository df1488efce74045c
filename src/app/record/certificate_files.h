#pragma once
// Certificates written to a folder, one run at a time: an HTML page and, where the build draws
// them, a PDF per drive run, each named by model, serial, start and verdict.

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/record/certificate.h"

namespace zelta {

struct CertificateRequest {
  std::string folder;
  CertificateParties parties;
  Paper paper = Paper::A4;
  std::string writtenAt;  // ISO 8601 UTC
};

class CertificateWriter {
 public:
  explicit CertificateWriter(CertificateRequest request) : request_(std::move(request)) {}

  // Makes the folder when it is missing; false with why.
  bool Begin(std::string* why);
  // Writes the run's certificates, each replacing an earlier one of the same run whole (never
  // through a link); adds the paths written. False with why when one could not be written.
  bool Write(const nlohmann::json& run, std::vector<std::string>* written, std::string* why);

 private:
  // A stem not yet taken by another run of this batch: two runs of one drive started in the same
  // second, or drives whose texts differ only in what a file name cannot hold.
  std::string FreeStem(const nlohmann::json& run);

  CertificateRequest request_;
  std::set<std::string> stems_;
};

// "a4" or "letter", in any case.
bool PaperNamed(const std::string& name, Paper* paper);
// The paper of the user's locale (LC_PAPER) where the system tells it; A4 otherwise.
Paper LocalePaper();

}  // namespace zelta
