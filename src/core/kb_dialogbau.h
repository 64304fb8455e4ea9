// Builders for small dialogs made at run time: each makes one widget and returns it, owned by
// its Qt parent. A dialog made here is run with vdsys::messages().runDialog(*dialog, name), so
// tests can script it.
//
// User-interface thread only.
#pragma once

#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace core {

// A plain dialog at the given position (screen coordinates, not centred) and size.
QDialog* ErzeugeFormular(int left, int top, int width, int height, const QString& caption, QWidget* owner);
// Child widgets are placed on parent (on owner when parent is null). With autoSize the label
// takes the size of its text instead of width and height.
QLabel* ErzeugeLabel(int left, int top, int width, int height, const QString& caption, QWidget* owner,
    QWidget* parent, bool autoSize);
// A single-line edit in a font of 10 points.
QLineEdit* ErzeugeEdit(
    int left, int top, int width, int height, const QString& text, QWidget* owner, QWidget* parent);
QPushButton* ErzeugeKnopf(
    int left, int top, int width, int height, const QString& caption, QWidget* owner, QWidget* parent);

} // namespace core
