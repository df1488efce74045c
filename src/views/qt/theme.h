#pragma once
// The one stored theme of the window: a style sheet kept as a resource, the families that stand
// in for Tahoma and Courier New where those are not installed, and the application style.

#include <QFont>
#include <QString>

class QApplication;
class QCheckBox;
class QWidget;

namespace zelta::theme {

// The installed family that stands for a family of the design: the family itself when it is
// installed, otherwise a face of similar widths ("Tahoma", "Courier New"); others stay as they are.
QString ResolveFamily(const QString& designFamily);
// A font of the design with its family resolved.
QFont DesignFont(const QString& family, int pointSize, bool bold = false);
// Resolves the family of every font set on root and on its descendants.
void ApplyFonts(QWidget* root);
// A check box's caption that is wider than the box in the font at hand is set narrower (the
// widest stretch that fits), never cut or run over what stands beside it.
void FitCaption(QCheckBox* box);
// The theme's style (Fusion with its own check boxes), so the window looks the same everywhere.
void InstallStyle(QApplication& application);
// The stored style sheet.
QString StyleSheet();

}  // namespace zelta::theme
