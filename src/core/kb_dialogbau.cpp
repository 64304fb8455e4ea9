/*
 * Builds the widgets of dialogs made at run time. Each builder allocates one Qt widget, sets its
 * text and places it at explicit coordinates. Children go on parent, or on owner when parent is
 * null, and that widget then owns them.
 */
#include "core/kb_dialogbau.h"

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace core {
namespace {

void platziere(QWidget* w, int left, int top, int width, int height)
{
    // For a child, the coordinates are pixels relative to its parent widget.
    w->setGeometry(left, top, width, height);
}

QWidget* elternVon(QWidget* owner, QWidget* parent)
{
    // When both parent and owner are null, the widget has no Qt parent and stays top-level.
    return parent ? parent : owner;
}

} // namespace

QDialog* ErzeugeFormular(int left, int top, int width, int height, const QString& caption, QWidget* owner)
{
    auto* d = new QDialog(owner);
    d->setWindowTitle(caption);
    // move places a top-level window including its frame, while resize sets the size of the area
    // inside the frame.
    d->move(left, top);
    d->resize(width, height);
    return d;
}

QLabel* ErzeugeLabel(int left, int top, int width, int height, const QString& caption, QWidget* owner,
    QWidget* parent, bool autoSize)
{
    auto* l = new QLabel(caption, elternVon(owner, parent));
    platziere(l, left, top, width, height);
    if (autoSize) {
        // adjustSize replaces width and height with the text's size hint. The move that follows
        // keeps the top-left corner at left and top.
        l->adjustSize();
        l->move(left, top);
    }
    return l;
}

QLineEdit* ErzeugeEdit(
    int left, int top, int width, int height, const QString& text, QWidget* owner, QWidget* parent)
{
    auto* e = new QLineEdit(text, elternVon(owner, parent));
    // Only the point size of the inherited font changes, so family and weight stay as they were.
    QFont f = e->font();
    f.setPointSize(10);
    e->setFont(f);
    platziere(e, left, top, width, height);
    return e;
}

QPushButton* ErzeugeKnopf(
    int left, int top, int width, int height, const QString& caption, QWidget* owner, QWidget* parent)
{
    auto* b = new QPushButton(caption, elternVon(owner, parent));
    platziere(b, left, top, width, height);
    return b;
}

} // namespace core
