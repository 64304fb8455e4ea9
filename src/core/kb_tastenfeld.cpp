/*
 * Builds a hidden keypad of push buttons on a grid layout, one row per string in zeilen and one
 * button per character. Each button looks up its target field through ziel only when clicked,
 * gives that field the focus if it lacks it, and then inserts its character, deletes one character
 * or clears the field.
 */
#include "core/kb_tastenfeld.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace core {
namespace {

constexpr char kZurueck[] = "\u2190";

} // namespace

QWidget* Tastenfeld(QWidget* eltern, std::function<QLineEdit*()> ziel, TastenArt art)
{
    auto* w = new QWidget(eltern);
    w->setObjectName(QStringLiteral("tkEingabe"));
    auto* raster = new QGridLayout(w);
    raster->setSpacing(3);
    // Each row of the keypad; "<" stands for backspace, "#" for clear.
    const QStringList zeilen = art == TastenArt::Ziffern
        ? QStringList { QStringLiteral("789"), QStringLiteral("456"), QStringLiteral("123"),
              QStringLiteral("0,#") }
        : QStringList { QStringLiteral("1234567890\u00DF<"), QStringLiteral("QWERTZUIOP\u00DC"),
              QStringLiteral("ASDFGHJKL\u00D6\u00C4"), QStringLiteral("YXCVBNM,.-#") };
    // The outer lambda captures by reference and runs only while Tastenfeld builds the keypad. The
    // click handler copies ziel, c and the flags, so it keeps working after Tastenfeld returns.
    const auto taste = [&](const QString& c, int zeile, int spalte, int breite) {
        const bool zurueck = c == QLatin1String("<");
        const bool leeren = c == QLatin1String("#");
        const QString text = zurueck ? QString::fromUtf8(kZurueck)
            : leeren ? (art == TastenArt::Ziffern ? QStringLiteral("C") : QStringLiteral("Löschen"))
            : c == QLatin1String(" ") ? QStringLiteral("Leertaste")
                                      : c;
        auto* b = new QPushButton(text, w);
        b->setObjectName(zurueck ? QStringLiteral("tkZurueck")
                : leeren         ? QStringLiteral("tkLeeren")
                                 : QStringLiteral("tkTaste") + c);
        b->setMinimumSize(art == TastenArt::Ziffern ? 56 : 44, art == TastenArt::Ziffern ? 48 : 40);
        // The button never takes the focus, so it stays in the edit field and typing goes on at
        // the cursor.
        b->setFocusPolicy(Qt::NoFocus);
        // The button never becomes the dialog's default button.
        b->setAutoDefault(false);
        raster->addWidget(b, zeile, spalte, 1, breite);
        QObject::connect(b, &QPushButton::clicked, w, [ziel, c, zurueck, leeren] {
            // The field is fetched at each click, so one keypad can serve whichever field is
            // current. A missing or disabled field takes no input.
            QLineEdit* feld = ziel ? ziel() : nullptr;
            if (!feld || !feld->isEnabled())
                return;
            if (!feld->hasFocus())
                feld->setFocus(Qt::OtherFocusReason);
            if (zurueck)
                feld->backspace();
            else if (leeren)
                feld->clear();
            else
                feld->insert(c);
        });
    };
    for (int z = 0; z < zeilen.size(); ++z)
        for (int s = 0; s < zeilen[z].size(); ++s)
            taste(zeilen[z].mid(s, 1), z, s, 1);
    // Only the search keypad has a space bar. It sits on a row below the last one, starts at
    // column 2 and spans 7 columns.
    if (art == TastenArt::Suche)
        taste(QStringLiteral(" "), int(zeilen.size()), 2, 7);
    // The keypad starts hidden; the caller decides when to show it.
    w->hide();
    return w;
}

} // namespace core
