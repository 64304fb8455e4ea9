/*
 * Keeps a bar of ten function-key buttons on the main window and two text arrays (codes and hints)
 * in step with it. The bar is built once, hidden, and found again by its object name. Keys F2 to
 * F10 take a code and a hint: an empty code disables the button and clears its tooltip, a
 * non-empty one enables it, and the code becomes its "bild" picture property. Each key's texts go
 * to array entry n-1 (F2 at 1, F10 at 9). A kFTasteNil code leaves that key untouched. Without a
 * main window, only the arrays change.
 */
#include "core/kb_ftasten.h"

#include "core/kb_hau.h"

#include <QAbstractButton>
#include <QToolBar>
#include <QToolButton>

namespace core {
namespace {

const char kLeiste[] = "tbFTasten";
const char kBild[] = "bild";

QString knopfName(int n)
{
    return QStringLiteral("SpB_F%1").arg(n);
}
QString schlichtesBild(int n)
{
    return QStringLiteral("f%1_f%1").arg(n);
}

// Index of a button in the arrays: SpB_F2 1 ... SpB_F10 9; 0 for any other.
int knopfIndex(const QAbstractButton* knopf)
{
    if (!knopf)
        return 0;
    const QString name = knopf->objectName().toUpper();
    for (int n = 2; n <= 10; ++n)
        if (name == knopfName(n).toUpper())
            return n - 1;
    return 0;
}

void setzeTexte(int index, const QString& code, const QString& hint, FTastenTexte& hints, FTastenTexte& codes)
{
    if (index < 0 || index >= int(codes.size()))
        return;
    codes[std::size_t(index)] = code;
    // A hint is kept only beside a code, so an empty code clears both entries.
    hints[std::size_t(index)] = code.isEmpty() ? QString() : hint;
}

// One key, by its number 2..10; the button when the main window has the bar.
void setzeTaste(int n, const QString& code, const QString& hint, FTastenTexte& hints, FTastenTexte& codes)
{
    if (code == QLatin1String(kFTasteNil))
        return;
    if (QAbstractButton* knopf = FTastenKnopf(n)) {
        SetzFTaste(knopf, code, hint, hints, codes);
        return;
    }
    // Without a main window there is no button, so only the arrays change, e.g. F5 writes entry 4.
    setzeTexte(n - 1, code, hint, hints, codes);
}

} // namespace

QToolBar* FTastenLeiste(Tfokbhau& hau)
{
    if (auto* leiste = hau.findChild<QToolBar*>(QString::fromLatin1(kLeiste)))
        return leiste;
    auto* leiste = new QToolBar(&hau);
    leiste->setObjectName(QString::fromLatin1(kLeiste));
    for (int n = 1; n <= 10; ++n) {
        auto* knopf = new QToolButton(leiste);
        knopf->setObjectName(knopfName(n));
        knopf->setText(QStringLiteral("F%1").arg(n));
        knopf->setProperty(kBild, schlichtesBild(n));
        // Buttons start disabled; F1 stays so, because the setters only reach keys 2 to 10.
        knopf->setEnabled(false);
        leiste->addWidget(knopf);
    }
    hau.addToolBar(leiste);
    leiste->hide();
    return leiste;
}

QAbstractButton* FTastenKnopf(int n)
{
    Tfokbhau* h = fokbhau();
    if (!h || n < 1 || n > 10)
        return nullptr;
    return FTastenLeiste(*h)->findChild<QAbstractButton*>(knopfName(n));
}

void SetzFTaste(QAbstractButton* knopf, const QString& code, const QString& hint, FTastenTexte& hints,
    FTastenTexte& codes)
{
    if (!knopf || code == QLatin1String(kFTasteNil))
        return;
    const bool an = !code.isEmpty();
    knopf->setEnabled(an);
    knopf->setToolTip(an ? hint : QString());
    const int index = knopfIndex(knopf);
    // A key without a code falls back to its plain picture, e.g. SpB_F3 (index 2) gets "f3_f3".
    knopf->setProperty(kBild,
        an              ? code
            : index > 0 ? schlichtesBild(index + 1)
                        : knopf->objectName().toLower());
    if (index > 0)
        setzeTexte(index, code, hint, hints, codes);
}

void SetzFTasten(const FTastenFolge& tasten, FTastenTexte& codes, FTastenTexte& hints)
{
    // Only entries 1 to 9 of tasten are read.
    for (int n = 2; n <= 10; ++n)
        setzeTaste(n, tasten[std::size_t(n - 1)].code, tasten[std::size_t(n - 1)].hint, hints, codes);
}

void SetzFTastenArray(FTastenTexte& codes, FTastenTexte& hints)
{
    // The entries are read before a key writes them back.
    const FTastenTexte c = codes, h = hints;
    for (int n = 2; n <= 10; ++n)
        setzeTaste(n, c[std::size_t(n - 1)], h[std::size_t(n - 1)], hints, codes);
}

void LoescheFTasten(FTastenTexte& codes, FTastenTexte& hints)
{
    for (int n = 2; n <= 10; ++n)
        setzeTaste(n, QString(), QString(), hints, codes);
}

QString FTastenBild(int n)
{
    const QAbstractButton* knopf = FTastenKnopf(n);
    // Gives an empty text when there is no main window or n is outside 1 to 10.
    return knopf ? knopf->property(kBild).toString() : QString();
}

} // namespace core
