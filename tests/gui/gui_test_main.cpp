// The GUI suite runs offscreen in one QApplication.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/gui/theme.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  zelta::theme::InstallStyle(application);
  return RUN_ALL_TESTS();
}
