#pragma once
// SIGTERM, SIGHUP and SIGINT for the window (systemctl stop, a closed terminal, a logout, kill):
// the handler only writes the signal's number to a pipe, which the event loop reads; the window
// logic is then asked to end (a run stops after its command, is kept, and the window closes).

#include <QObject>

class QSocketNotifier;

namespace zelta {

class TfrmMain;

class EndSignals : public QObject {
  Q_OBJECT

 public:
  // One at a time: the handlers write to this object's pipe.
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // The first signal's number; 0 while none came.
  int Received() const { return received_; }
  // The program's exit code after that signal: 128 + its number, as a shell reports it; 0 without.
  int ExitCode() const;
  // From now on each signal asks the window to end, and closes a box it shows (nobody may be
  // there to answer it).
  void EndWindow(TfrmMain& window);

 signals:
  void EndRequested(int signal);

 private:
  void Read();

  QSocketNotifier* notifier_ = nullptr;
  int received_ = 0;
};

}  // namespace zelta
