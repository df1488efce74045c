/*
 * Puts one run's certificates on disk. Begin prepares the folder; each Write then builds the
 * content once, picks a stem while holding the lock and saves the page before the PDF, so both
 * files share that stem. The page carries the run's mark, which FreeStem reads back later to
 * decide whether a name may be reused. The two paper functions choose a size by name or from the
 * locale.
 */
#include "app/record/certificate_files.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#if defined(__GLIBC__)
#include <langinfo.h>
#endif

#include "app/record/run_record.h"
#include "platform/replacing_file.h"

namespace zelta {

bool CertificateWriter::Begin(std::string* why) {
  std::error_code error;
  // The return value is no use here, as it is also false when the folder already exists; the error
  // and the check below decide.
  std::filesystem::create_directories(request_.folder, error);
  if (!error && std::filesystem::is_directory(request_.folder, error)) return true;
  *why = error ? error.message() : "it is not a folder";
  return false;
}

std::string CertificateWriter::FreeStem(const nlohmann::json& run) const {
  const std::string stem = CertificateFileStem(run);
  const std::string mark = CertificateRunMark(run);
  for (int number = 1;; ++number) {
    std::string free = number == 1 ? stem : stem + "-" + std::to_string(number);
    const std::filesystem::path page = std::filesystem::path(request_.folder) / (free + ".html");
    std::error_code error;
    // The link itself is examined, not its target, so a link is not a regular file and never gets
    // read.
    const std::filesystem::file_status status = std::filesystem::symlink_status(page, error);
    // Free, or something other than a page in its place, which the write then refuses and says.
    if (error || !std::filesystem::is_regular_file(status)) return free;
    // The run's own certificate from an earlier report is replaced; another's is kept.
    std::ifstream in(page, std::ios::binary);
    std::string head(kRunMarkReach, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A page shorter than the reach must not leave padding in the text searched.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.find(mark) != std::string::npos) return free;
  }
}

bool CertificateWriter::Write(const nlohmann::json& run, std::vector<std::string>* written,
                              std::string* why) {
  const CertificateContent content = CertificateOf(
      run, request_.parties,
      request_.writtenAt.empty() ? IsoUtc(RunRecord::Clock::now()) : request_.writtenAt);
  // Held until the files are written: a name counts as taken only once its page exists.
  const std::lock_guard<std::mutex> turn(turn_);
  const std::string base = (std::filesystem::path(request_.folder) / FreeStem(run)).string();
  std::string failure;
  if (!WriteWholeFile(base + ".html", CertificateHtml(content), &failure)) {
    *why = base + ".html: " + failure;
    return false;
  }
  written->push_back(base + ".html");
  if (!PdfCertificatesBuilt()) return true;
  std::string pdf;
  // When this fails the page stays on disk and in written.
  if (!CertificatePdf(content, request_.paper, &pdf, &failure) ||
      !WriteWholeFile(base + ".pdf", pdf, &failure)) {
    *why = base + ".pdf: " + failure;
    return false;
  }
  written->push_back(base + ".pdf");
  return true;
}

bool PaperNamed(const std::string& name, Paper* paper) {
  std::string lower;
  // tolower is undefined for negative values, which a plain char may hold.
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "a4") {
    *paper = Paper::A4;
  } else if (lower == "letter") {
    *paper = Paper::Letter;
  } else {
    return false;
  }
  return true;
}

Paper LocalePaper() {
#if defined(__GLIBC__) && defined(_NL_PAPER_WIDTH)
  // glibc tells the width in millimetres (216 for Letter, 210 for A4) in the low 32 bits of the
  // pointer it returns.
  const auto width =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(nl_langinfo(_NL_PAPER_WIDTH)));
  if (width == 216) return Paper::Letter;
#endif
  return Paper::A4;
}

}  // namespace zelta
