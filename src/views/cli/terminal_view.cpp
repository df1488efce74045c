/*
 * Turns a run's callbacks into terminal text in one of three ways: plain lines, a live line
 * rewritten in place, or a row on a shared board. ItemStarted, SetMessage and SetMarkerShown
 * change activeItem_, status_ and spinner_, and DrawLive builds the live line from these. Lasting
 * lines go through Emit to PrintLine, which adds the drive's prefix, and a live line must be wiped
 * by ClearLive before one is printed. ItemFinished or Close ends the active item.
 * TerminalDriveView hands out a fresh TerminalView for each cycle from its own settings.
 */
#include "views/cli/terminal_view.h"

#include <cstdio>
#include <utility>

#include "app/failure_reason.h"
#include "util/printable.h"
#include "views/cli/console.h"
#include "views/cli/interrupt.h"
#include "views/cli/live_board.h"

namespace zelta::cli {

namespace {

// Shown at every item, ticked or not; the item lines say it better.
constexpr char kStartTesting[] = "Start testing ...";
// Single characters and not a string, so sizeof gives the four frames; a string's closing null
// would become a fifth.
constexpr char kSpinner[] = {'|', '/', '-', '\\'};
constexpr char kGreen[] = "\x1b[32m";
constexpr char kRed[] = "\x1b[31m";
constexpr char kYellow[] = "\x1b[33m";
constexpr char kReset[] = "\x1b[0m";

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Counts bytes. A text longer than the width is kept whole and pushes the later columns right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Why the run ended at an item's tray step, fit for a terminal; empty when it did not.
std::string TrayFailureText(const SelfTestRun& run) {
  for (const std::optional<FailureReason>& reason : run.Reasons()) {
    if (reason && (reason->step == FailedStep::TrayOut || reason->step == FailedStep::TrayIn)) {
      // A system's error text might carry anything.
      return Printable(ReasonText(*reason));
    }
  }
  return {};
}

}  // namespace

void PrintLine(const TerminalSettings& settings, std::FILE* stream, const std::string& text) {
  if (settings.board != nullptr) {
    settings.board->Print(stream, settings.prefix + text);
  } else {
    WriteLine(stream, settings.prefix + text);
  }
}

void PrintVerdicts(std::FILE* stream, const std::vector<DriveVerdict>& verdicts) {
  if (verdicts.empty()) return;
  std::string table = "\n";
  // The table is fitted to the width of the same stream that it is then written to.
  for (const std::string& line : VerdictTable(verdicts, TerminalColumns(stream))) {
    table += line + "\n";
  }
  WriteLine(stream, table);
}

TerminalView::TerminalView(TerminalSettings settings) : settings_(std::move(settings)) {}

bool TerminalView::IsItemTicked(int itemIndex) {
  // The range is checked before the cast: -1 as a size_t would index far outside the array.
  return itemIndex >= 0 && itemIndex < kItemCount &&
         settings_.ticked[static_cast<std::size_t>(itemIndex)];
}

bool TerminalView::StopRequested() {
  return InterruptRequested();
}

void TerminalView::SetMessage(const std::string& text) {
  // Returns before status_ changes, so the status shown so far stays.
  if (text == kStartTesting) return;
  status_ = text;
  if (settings_.live) {
    DrawLive();
  } else if (activeItem_ >= 0) {
    Plain(std::string(ItemAt(activeItem_).caption) + ": " + text);
  } else {
    Plain(text);
  }
}

void TerminalView::SetMarkerShown(bool /*shown*/) {
  // The marker blinks every 200 ms while the run waits: the spinner turns with it.
  if (!settings_.live) return;
  // Only the remainder by four is used, so the counter may wrap round without a jump in the
  // spinner.
  ++spinner_;
  DrawLive();
}

void TerminalView::ItemStarted(int itemIndex) {
  activeItem_ = itemIndex;
  // Otherwise the new item would show the last status of the one before it until its first
  // message.
  status_.clear();
  itemTimer_.Start(true);
  if (settings_.live) {
    DrawLive();
  } else {
    Plain(std::string(ItemAt(itemIndex).caption) + ": testing ...");
  }
}

void TerminalView::ItemFinished(int itemIndex, const ItemReport& report) {
  // A report for an index outside the items leaves no record and prints nothing.
  if (itemIndex < 0 || itemIndex >= kItemCount) return;
  const bool passed = report.passed;
  const double seconds = report.seconds;
  records_[static_cast<std::size_t>(itemIndex)] = {passed ? ItemResult::Passed : ItemResult::Failed,
                                                   seconds};
  const std::string caption = ItemAt(itemIndex).caption;
  // Drive texts never reach the reason, but a system's error text might carry anything.
  const std::string reason =
      !passed && report.reason ? ": " + Printable(ReasonText(*report.reason)) : std::string();
  if (settings_.live) {
    // Without this the verdict would be written over the live line and leave the tail of a longer
    // one visible.
    ClearLive();
    // The verdict words are all four letters long, so they line up unpadded. Padded would count
    // the colour codes as visible width.
    const std::string verdict = passed ? Verdict("PASS", kGreen) : Verdict("FAIL", kRed);
    Emit(settings_.progress,
         "  " + verdict + "  " + Padded(caption, 14) + Seconds(seconds) + reason);
  } else {
    Plain(caption + ": " + (passed ? "PASS" : "FAIL") + " (" + Seconds(seconds) + ")" + reason);
  }
  // Messages that come between items are then printed without a caption.
  activeItem_ = -1;
  status_.clear();
}

// Leaves records_ alone, so an item closed here keeps the result NotRun. An empty reason drops the
// open item without a line, and a second call finds no open item to report.
void TerminalView::Close(const std::string& reason) {
  if (settings_.live) ClearLive();
  if (activeItem_ >= 0 && !reason.empty()) {
    const std::string caption = ItemAt(activeItem_).caption;
    if (settings_.live) {
      Emit(settings_.progress,
           "  " + Verdict("----", kYellow) + "  " + Padded(caption, 14) + reason);
    } else {
      Plain(caption + ": " + reason);
    }
  }
  // Done before the redraw below, so a board row ends with status_ alone, without caption or
  // running time.
  activeItem_ = -1;
  // A row of a shared board stays on the screen: it ends showing how the run ended.
  if (settings_.live && settings_.board != nullptr) DrawLive();
}

void TerminalView::RunEnded(SelfTestRun::Outcome outcome, const SelfTestRun& run) {
  Close(outcome == SelfTestRun::Outcome::Stopped ? "interrupted" : TrayFailureText(run));
}

void TerminalView::ShowError(const std::string& text) {
  // The live line is not redrawn here; it returns with the next DrawLive.
  if (settings_.live) ClearLive();
  Emit(settings_.errors, text);
}

void TerminalView::ShowWarning(const std::string& text) {
  if (settings_.live) ClearLive();
  Emit(settings_.errors, text);
}

void TerminalView::ShowInfo(const std::string& text) {
  if (settings_.live) ClearLive();
  Emit(settings_.progress, text);
}

void TerminalView::Plain(const std::string& text) {
  Emit(settings_.progress, text);
}

void TerminalView::Emit(std::FILE* stream, const std::string& text) {
  PrintLine(settings_, stream, text);
}

std::string TerminalView::Verdict(const char* word, const char* colour) const {
  if (!settings_.colour) return word;
  return std::string(colour) + word + kReset;
}

void TerminalView::DrawLive() {
  std::string line = "  ";
  line += kSpinner[spinner_ % sizeof kSpinner];
  // Two spaces, the spinner and these five make eight columns, the same as "  PASS  ", so captions
  // stand in one column in live and finished lines.
  line += "     ";
  if (activeItem_ >= 0) {
    line += Padded(ItemAt(activeItem_).caption, 14);
    line += Padded(status_, 25);
    line += Seconds(itemTimer_.SecondsSinceStart());
  } else {
    line += status_;
  }
  if (settings_.board != nullptr) {
    // liveWidth_ stays 0 on this path, which turns ClearLive into a no-op for views on a board.
    settings_.board->Set(settings_.boardRow, settings_.prefix + line);
    return;
  }
  const std::size_t width = line.size();
  // Spaces cover what the last drawing left behind: after 60 characters, a line of 48 gets 12
  // more. The unpadded width is what is remembered.
  if (width < liveWidth_) line.append(liveWidth_ - width, ' ');
  std::fputc('\r', settings_.progress);
  std::fputs(line.c_str(), settings_.progress);
  // The line has no newline, so a buffered stream might hold it back without the flush.
  std::fflush(settings_.progress);
  liveWidth_ = width;
}

void TerminalView::ClearLive() {
  if (liveWidth_ == 0) return;
  std::fputc('\r', settings_.progress);
  std::fputs(std::string(liveWidth_, ' ').c_str(), settings_.progress);
  // Leaves the cursor at the left edge, ready for the next line.
  std::fputc('\r', settings_.progress);
  std::fflush(settings_.progress);
  liveWidth_ = 0;
}

void TerminalDriveView::Tell(Stream stream, const std::string& text) {
  PrintLine(settings_, stream == Stream::Errors ? settings_.errors : settings_.progress, text);
}

std::unique_ptr<CycleView> TerminalDriveView::StartCycle(
    const std::array<bool, kItemCount>& ticked) {
  // A copy, so one cycle's ticks never reach the drive's own settings or another cycle.
  TerminalSettings settings = settings_;
  settings.ticked = ticked;
  return std::make_unique<TerminalView>(settings);
}

void TerminalDriveView::HistoryNotKept(const std::string& warning) {
  // Said as a line of its own, not as one of the drive's.
  WriteLine(settings_.errors, Printable(warning));
}

}  // namespace zelta::cli
