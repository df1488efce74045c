// The GUI suite runs offscreen in one QApplication.

#include <gtest/gtest.h>

#include <QApplication>

#include "views/qt/theme.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never the user's own history or Qt settings.
  qputenv("XDG_STATE_HOME", ZELTA_TEST_STATE_HOME);
  qputenv("XDG_CONFIG_HOME", ZELTA_TEST_CONFIG_HOME);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  zelta::theme::InstallStyle(application);
  return RUN_ALL_TESTS();
}
