/*
 * Lets a test drive the window logic and then look at what it did. Setters store what they are
 * given, and only the calls that go through Record also leave a text in calls, which is where the
 * order of the larger steps can be checked. Control can also run back into the test or the logic:
 * CloseWindow puts the question to logic, while onBox and onMessage run in the middle of a call.
 * Answer queues have to be filled before the call that uses them, because each one is read at that
 * moment.
 */
#pragma once
// A WindowView without any toolkit: plain fields for the controls, a record of every call, and
// boxes, questions and the file chooser answered from queues.

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/window_logic.h"
#include "app/window_view.h"

namespace zelta::testing {

class FakeWindowView : public WindowView {
 public:
  struct Box {
    BoxKind kind;
    std::string text;
    Colour colour;
  };
  struct SplashStatus {
    std::string text;
    Colour colour;
    double at;  // on the clock, when one is set
  };

  // Set by the test: the logic the window belongs to (close requests are put to it), a clock.
  WindowLogic* logic = nullptr;
  std::function<double()> clock;

  // Answers: questions (yes when they run out) and the file chooser (cancel when they run out).
  std::deque<bool> questionAnswers;
  std::deque<std::string> fileAnswers;
  std::deque<std::string> saveAnswers;  // the save dialog's (cancel when they run out)
  // Handed back as it is by FileDialogChecksPath; the fake dialogs themselves never look at a
  // path.
  bool dialogChecksPath = false;
  // Runs while a box is open, or when lblMsg changes (the operator acting meanwhile).
  std::function<void(const Box&)> onBox;
  std::function<void(const std::string&)> onMessage;

  // The window's state.
  std::vector<std::string> calls;
  bool splashShown = false;
  bool splashClosed = false;
  std::vector<SplashStatus> splashStatuses;
  std::string title;
  bool startupEnded = false;
  bool closed = false;
  std::vector<std::string> driveLines;
  // -1 means no line is selected, and ClearDriveLines returns to it. SelectDriveLine stores any
  // index without comparing it with driveLines.
  int selectedLine = -1;
  std::array<bool, 7> enabled{};
  std::array<bool, 7> ticked{};
  std::array<Colour, 7> itemColours{};
  std::array<Lamp, 7> pass{};
  std::array<Lamp, 7> fail{};
  std::array<std::string, 7> failReasons{};
  bool startEnabled = false;
  bool exitPending = false;
  int listRedraws = 0;
  std::string message;
  bool panelVisible = true;
  bool labelsVisible = true;
  bool saveLog = false;
  bool folderIcon = false;
  Size outer{490, 300};
  int listHeight = 21;
  // Keeps -1, -1 until PlaceDriveList is called, so an unplaced list differs from one placed at 0,
  // 0.
  std::array<int, 2> listPlace{-1, -1};
  std::array<int, 4> panelPlace{-1, -1, -1, -1};
  std::vector<Box> boxes;
  std::vector<std::string> questions;
  std::vector<std::string> fileRequests;  // the name each dialog started with
  // Grows in step with fileRequests: the same index in both belongs to the same open dialog. The
  // save dialog puts its filter in saveFilters and its starting name in calls.
  std::vector<std::string> filters;
  std::vector<std::string> saveFilters;

  void ShowSplash() override {
    splashShown = true;
    Record("splash");
  }
  void SetSplashStatus(const std::string& text, Colour colour) override {
    // Without a clock every status gets the time 0.0, so times mean something only when the test
    // sets one.
    splashStatuses.push_back({text, colour, clock ? clock() : 0.0});
  }
  void CloseSplash() override {
    splashClosed = true;
    Record("splash closed");
  }
  void SetTitle(const std::string& text) override { title = text; }
  void EndStartup() override {
    startupEnded = true;
    Record("end");
  }
  void CloseWindow() override {
    Record("close");
    // The attempt is already in calls when the logic is asked, so a refused close shows as "close"
    // with closed still false. Without a logic the window closes at once.
    if (logic == nullptr || logic->FormCloseQuery()) closed = true;
  }
  void AddDriveLine(const std::string& line) override { driveLines.push_back(line); }
  void ClearDriveLines() override {
    driveLines.clear();
    selectedLine = -1;
  }
  void SelectDriveLine(int index) override { selectedLine = index; }
  int SelectedDriveLine() override { return selectedLine; }
  void RedrawOpenDriveList() override { ++listRedraws; }
  // Items run from 0 to 6. A negative n becomes a huge size_t, so at() throws for it just as it
  // does for 7.
  void SetItemEnabled(int n, bool value) override { enabled.at(static_cast<size_t>(n)) = value; }
  void SetItemTicked(int n, bool value) override { ticked.at(static_cast<size_t>(n)) = value; }
  bool IsItemTicked(int n) override { return ticked.at(static_cast<size_t>(n)); }
  void SetItemColour(int n, Colour colour) override {
    itemColours.at(static_cast<size_t>(n)) = colour;
  }
  void SetIndicator(int n, Indicator indicator, Lamp lamp) override {
    (indicator == Indicator::Pass ? pass : fail).at(static_cast<size_t>(n)) = lamp;
  }
  void SetIndicatorReason(int n, const std::string& reason) override {
    failReasons.at(static_cast<size_t>(n)) = reason;
  }
  // Marker calls leave no trace, and neither do the texts given to SetItemLabels.
  void PlaceMarkerBeside(int) override {}
  void SetMarkerShown(bool) override {}
  void SetItemLabelsVisible(bool visible) override { labelsVisible = visible; }
  void SetItemLabels(const std::string&, const std::string&) override {}
  void SetStartEnabled(bool value) override { startEnabled = value; }
  void SetExitPending(bool value) override { exitPending = value; }
  void SetMessage(const std::string& text) override {
    message = text;
    // The new text is stored first, so a hook that reads message sees the same text it is given.
    if (onMessage) onMessage(text);
  }
  void SetTestPanelVisible(bool visible) override {
    panelVisible = visible;
    Record(visible ? "panel shown" : "panel hidden");
  }
  void SetSaveLogTicked(bool value) override { saveLog = value; }
  bool SaveLogTicked() override { return saveLog; }
  void ShowLogFolderIcon() override { folderIcon = true; }
  Size OuterSize() override { return outer; }
  void PlaceDriveList(int left, int top) override { listPlace = {left, top}; }
  int DriveListHeight() override { return listHeight; }
  void PlaceTestPanel(int left, int top, int width, int height) override {
    panelPlace = {left, top, width, height};
    Record("arranged");
  }
  void ShowMessageBox(BoxKind kind, const std::string& text, Colour colour) override {
    boxes.push_back({kind, text, colour});
    Record("box");
    // Runs after the box is stored and recorded, so the hook finds it as the last entry in boxes
    // and calls.
    if (onBox) onBox(boxes.back());
  }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    // The question is kept even when no answer is queued. With only false queued, the first
    // question gets false and the second gets true.
    if (questionAnswers.empty()) return true;
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  std::string OpenFileName(const std::string& filter, const std::string& fileName) override {
    filters.push_back(filter);
    fileRequests.push_back(fileName);
    if (fileAnswers.empty()) return {};
    std::string answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }
  std::string SaveFileName(const std::string& filter, const std::string& fileName) override {
    saveFilters.push_back(filter);
    // The name is part of the recorded text, so a test has to match the whole of it, such as
    // "SaveFileName " followed by the suggested name.
    Record("SaveFileName " + fileName);
    if (saveAnswers.empty()) return {};
    std::string answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  }
  bool FileDialogChecksPath() const override { return dialogChecksPath; }

 private:
  void Record(std::string call) { calls.push_back(std::move(call)); }
};

}  // namespace zelta::testing
