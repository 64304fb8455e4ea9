// Keys for tests, two ways:
//   Taste, Tippe           through QTest to the widget that has the focus, as a cashier types
//                          (Enter moves the focus on, so the next key goes where the window
//                          sent it); the events a key caused are processed. Tippe(ziel, ...)
//                          types into one widget.
//   SendeTaste, SendeText  a key press and release sent straight to one widget, as the window
//                          system delivers them, for windows whose own key handling is tested.
//
// Header only.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace vdtest {

// One key to the widget that has the focus (the test fails when none has it).
inline void Taste(int key, Qt::KeyboardModifiers mod = Qt::NoModifier)
{
    QWidget* ziel = QApplication::focusWidget();
    ASSERT_NE(ziel, nullptr) << "keine Taste ohne Fokus";
    QTest::keyClick(ziel, Qt::Key(key), mod);
    QApplication::processEvents();
}

// Text typed into the widget that has the focus; a line edit's text is selected first, so
// that the typed text replaces it.
inline void Tippe(const QString& text)
{
    QWidget* ziel = QApplication::focusWidget();
    ASSERT_NE(ziel, nullptr) << "kein Text ohne Fokus";
    if (auto* e = qobject_cast<QLineEdit*>(ziel))
        e->selectAll();
    QTest::keyClicks(ziel, text);
}

// Text typed into the widget that has the focus as it stands, nothing selected first: what
// a cashier sees when a field did not select its text on entry (the text is inserted at the
// cursor).
inline void TippeWieGesehen(const QString& text)
{
    QWidget* ziel = QApplication::focusWidget();
    ASSERT_NE(ziel, nullptr) << "kein Text ohne Fokus";
    QTest::keyClicks(ziel, text);
}

// Text typed into ziel, whatever has the focus; a line edit's text is selected first.
inline void Tippe(QWidget* ziel, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(ziel))
        e->selectAll();
    QTest::keyClicks(ziel, text);
}

// A key press and its release sent to w.
inline void SendeTaste(
    QWidget* w, int key, Qt::KeyboardModifiers mod = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent druck(QEvent::KeyPress, key, mod, text);
    QApplication::sendEvent(w, &druck);
    QKeyEvent los(QEvent::KeyRelease, key, mod, text);
    QApplication::sendEvent(w, &los);
}

// Each character of text as SendeTaste with the character as its text: letters and digits
// with their key (the upper-case letter's), a blank as the space key.
inline void SendeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
        SendeTaste(w,
            c.isLetterOrNumber() ? QChar(c.toUpper()).unicode()
                                 : (c == QLatin1Char(' ') ? int(Qt::Key_Space) : 0),
            Qt::NoModifier, QString(c));
}

} // namespace vdtest
