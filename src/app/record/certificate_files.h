#pragma once
// Certificates written to a folder, one run at a time: an HTML page and, where the build draws
// them, a PDF per drive run, each named by model, serial, start and verdict.

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/record/certificate.h"

namespace zelta {

struct CertificateRequest {
  std::string folder;
  CertificateParties parties;
  Paper paper = Paper::A4;
  std::string writtenAt;  // ISO 8601 UTC; empty: the moment each certificate is written
};

class CertificateWriter {
 public:
  explicit CertificateWriter(CertificateRequest request) : request_(std::move(request)) {}

  // Makes the folder when it is missing; false with why.
  bool Begin(std::string* why);
  // Writes the run's certificates, each replacing an earlier one of the same run whole (never
  // through a link); adds the paths written, the page first. False with why when one could not
  // be written. Drives' threads may write at the same time: they take turns.
  bool Write(const nlohmann::json& run, std::vector<std::string>* written, std::string* why);

 private:
  // The run's stem, or with "-2", "-3", ... the first one that no other run's certificate holds
  // in the folder: two runs of one drive started in the same second, drives whose texts differ
  // only in what a file name cannot hold, a file of someone else's. Each page says whose run it
  // is, so nothing of the batch is kept in memory.
  std::string FreeStem(const nlohmann::json& run) const;

  CertificateRequest request_;
  std::mutex turn_;  // between finding a free name and taking it
};

// "a4" or "letter", in any case.
bool PaperNamed(const std::string& name, Paper* paper);
// The paper of the user's locale (LC_PAPER) where the system tells it; A4 otherwise.
Paper LocalePaper();

}  // namespace zelta
