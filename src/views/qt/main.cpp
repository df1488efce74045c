// zelta: the self-test window. Without options it works on the machine's own drives.

#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <cstdio>
#include <exception>

#include "app/session_opener.h"
#include "views/qt/command_line.h"
#include "views/qt/end_signals.h"
#include "views/qt/qt_message_pump.h"
#include "views/qt/tfrm_main.h"
#include "views/qt/theme.h"
#include "zelta_version.h"

namespace {

void ShowException(const QString& message) {
  QMessageBox::critical(nullptr, QStringLiteral("ZELTA"), message);
}

// Shows what a handler throws and carries on, as the message loop of the original framework did.
class Application : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
      ShowException(QString());
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The log record's date and time follow the user's formats.
  std::setlocale(LC_TIME, "");

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const zelta::CommandLine options = zelta::ParseCommandLine(arguments);
  switch (options.action) {
    case zelta::CommandLine::Action::Help:
    case zelta::CommandLine::Action::Version:
      std::fputs(options.text.toLocal8Bit().constData(), stdout);
      std::fputs("\n", stdout);
      return 0;
    case zelta::CommandLine::Action::Error:
      std::fprintf(stderr, "zelta: %s\nTry 'zelta --help'.\n",
                   options.text.toLocal8Bit().constData());
      return 2;
    case zelta::CommandLine::Action::Run:
      break;
  }

  zelta::SessionOptions sessionOptions;
  sessionOptions.simulate = options.simulate;
  sessionOptions.scenario = options.scenario.toLocal8Bit().toStdString();
  sessionOptions.tracePath = options.traceFile.toLocal8Bit().toStdString();
  zelta::SessionOpener session;
  if (session.Open(sessionOptions) != zelta::SessionOpener::Failure::None) {
    std::fprintf(stderr, "zelta: %s\n", session.Error().c_str());
    return 2;
  }

  int exitCode = 0;
  {
    Application application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELTA"));
    QApplication::setApplicationVersion(QString::fromLatin1(zelta::kVersionText));
    // Lets the desktop match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelta.Zelta"));
    // Qt takes every locale category from the environment; numbers stay in the C format.
    std::setlocale(LC_NUMERIC, "C");
    zelta::theme::InstallStyle(application);
    zelta::ScopedQtMessagePump pump;
    zelta::EndSignals endSignals;
    try {
      zelta::TfrmMain window(nullptr, session.Trace());
      endSignals.EndWindow(window);
      // A signal during start-up ends the program once start-up is over.
      if (!window.Logic().StartupFailed() && endSignals.Received() == 0) {
        window.show();
        QApplication::exec();
      }
    } catch (const std::exception& error) {
      ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
      ShowException(QString());
    }
    exitCode = endSignals.ExitCode();
  }
  return exitCode;
}
