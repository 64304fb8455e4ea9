/*
 * Builds a hidden on-screen keypad whose twelve buttons type into the given line edit. The caller
 * shows the keypad when it is wanted.
 */
#include "closing/kb_eingabehilfen.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace closing {

// A keypad typing into the field: digits, the decimal comma and "C" (clear).
QWidget* Tastenfeld(QWidget* eltern, QLineEdit* feld)
{
    auto* w = new QWidget(eltern);
    w->setObjectName(QStringLiteral("tkEingabe"));
    auto* raster = new QGridLayout(w);
    const char* tasten[] = { "7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ",", "C" };
    for (int i = 0; i < 12; ++i) {
        const QString t = QString::fromLatin1(tasten[i]);
        auto* b = new QPushButton(t, w);
        b->setMinimumSize(56, 48);
        b->setFocusPolicy(Qt::NoFocus);
        // The keys fill a grid of three columns, row by row. For example, index 10 (",") goes to
        // row 3, column 1, and "C" goes to row 3, column 2.
        raster->addWidget(b, i / 3, i % 3);
        QObject::connect(b, &QPushButton::clicked, feld, [feld, t] {
            if (t == QLatin1String("C"))
                feld->clear();
            else
                feld->insert(t);
            // The focus goes back to the field, so typing on the real keyboard carries on there.
            feld->setFocus();
        });
    }
    w->hide();
    return w;
}

} // namespace closing
