#include "views/qt/qt_message_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "platform/platform.h"

namespace zelta {

void QtMessagePump::ProcessMessages() {
  QCoreApplication::processEvents();
}

void QtMessagePump::WaitForMessages(std::uint32_t milliseconds) {
  if (Os().ClockIsVirtual()) {
    QCoreApplication::processEvents();
    Os().Sleep(milliseconds);
    return;
  }
  if (milliseconds == 0) {
    QCoreApplication::processEvents();
    return;
  }
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  // A coarse timer may fire early and make the caller wait again; a precise one keeps it to one.
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(static_cast<int>(std::min<std::uint32_t>(milliseconds, 0x7FFFFFFF)));
  loop.exec();
}

}  // namespace zelta
