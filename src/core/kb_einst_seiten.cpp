// The four pages of the settings dialog: their entries, in the order of the record's meaning.
#include "core/kb_einst.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace core {
namespace {

// Turns a list of ints into their decimal texts in the same order, for the entries of an editable
// number box; { 0, 10 } gives "0", "10".
QStringList Zahlen(std::initializer_list<int> werte)
{
    QStringList out;
    for (int w : werte)
        out << QString::number(w);
    return out;
}

// Gives the 21 entries "0" to "20" for a serial-port box, matching the 0 to 20 range that
// EinstellungsZahlBereich gives the COM fields, so each listed entry passes the number check.
QStringList Ports()
{
    QStringList out;
    for (int i = 0; i <= 20; ++i)
        out << QString::number(i);
    return out;
}

// Turns a form label into the name used in messages: trimming first lets a colon before trailing
// blanks be found, so "Filiale: " becomes "Filiale"; only one final colon is removed.
QString OhneDoppelpunkt(QString s)
{
    s = s.trimmed();
    if (s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

} // namespace

// Builds a check box for a flag field and registers it with Binde as Art::Haken, using the box's
// own text as its name. The object name is "cb" plus the record's field name.
QWidget* Tfokbeinst::Haken(KvFeld feld, const QString& text)
{
    auto* c = new QCheckBox(text);
    c->setObjectName(QStringLiteral("cb") + KvardatFeldname(feld));
    Binde(feld, c, Art::Haken, text);
    return c;
}

// Builds a free text entry for a field and registers it as Art::Zeile; the name handed to Binde
// has its colon removed.
QLineEdit* Tfokbeinst::Zeile(KvFeld feld, const QString& bezeichnung)
{
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("ed") + KvardatFeldname(feld));
    // The length is limited to the field's width when the record is loaded.
    Binde(feld, e, Art::Zeile, OhneDoppelpunkt(bezeichnung));
    return e;
}

QLineEdit* Tfokbeinst::ZahlZeile(KvFeld feld, const QString& bezeichnung)
{
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("ed") + KvardatFeldname(feld));
    // Nine characters leave room for the eight digits of 99999999 plus a sign, so a value such as
    // "-1" or "+12345678" can still be typed and then goes through the number check.
    e->setMaxLength(9);
    Binde(feld, e, Art::Zahl, OhneDoppelpunkt(bezeichnung));
    return e;
}

// Builds a number box whose list only offers values; Binde gets bezeichnung unchanged, so callers
// pass it without a colon.
QComboBox* Tfokbeinst::ZahlWahl(KvFeld feld, const QString& bezeichnung, const QStringList& werte)
{
    auto* c = new QComboBox;
    c->setObjectName(QStringLiteral("co") + KvardatFeldname(feld));
    // Editable so a value missing from the list can be typed; NoInsert keeps typed values out of
    // the list, so the list always shows only the offered values.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(werte);
    Binde(feld, c, Art::ZahlWahl, bezeichnung);
    return c;
}

// Builds a choice box for a one-character code field: each entry's full text is shown, and the
// character kept is stored as the item's data.
QComboBox* Tfokbeinst::CodeWahl(KvFeld feld, const QString& bezeichnung, const QStringList& eintraege)
{
    auto* c = new QComboBox;
    c->setObjectName(QStringLiteral("co") + KvardatFeldname(feld));
    // The one-character fields keep the first character of the chosen entry.
    for (const QString& e : eintraege)
        c->addItem(e, e.left(1));
    // Some entries are whole sentences: the closed box shows their start and the open list
    // is as wide as its longest entry, so the dialog stays within the screen.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the closed box is sized for 28 characters instead of for its longest entry.
    c->setMinimumContentsLength(28);
    // This must follow the addItem loop: sizeHintForColumn measures the entries already in the
    // list, and the 24 pixels are added as a margin beyond the widest text.
    c->view()->setMinimumWidth(c->view()->sizeHintForColumn(0) + 24);
    // The tooltip carries the full text, because the closed box may cut a long entry off.
    for (int i = 0; i < c->count(); ++i)
        c->setItemData(i, c->itemText(i), Qt::ToolTipRole);
    Binde(feld, c, Art::Code, bezeichnung);
    return c;
}

// Builds the first settings page: a column of flag check boxes on the left, and on the right a
// form with the receipt number, text and number entries, the voucher goods group and the
// search-field choice.
QWidget* Tfokbeinst::SeiteEinstellungen1()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("tsEinstellungen1"));
    auto* spalten = new QHBoxLayout(seite);
    auto* links = new QVBoxLayout;
    auto* rechts = new QFormLayout;
    spalten->addLayout(links);
    spalten->addLayout(rechts);

    links->addWidget(Haken(KvFeld::LBPROT, QStringLiteral("Lagerbuchungsprotokoll pflegen")));
    links->addWidget(Haken(KvFeld::FIBUCRLF, QStringLiteral("Alle Berichte auf DinA4 drucken")));
    links->addWidget(Haken(KvFeld::AUTOSCAN, QStringLiteral("Scanner Schnellerfassung")));
    links->addWidget(Haken(KvFeld::MERKWGRU, QStringLiteral("Warengruppe behalten")));
    links->addWidget(Haken(KvFeld::IM300, QStringLiteral("Komplettsystem m. integriertem Kundendisplay")));
    links->addWidget(Haken(KvFeld::POSENTER, QStringLiteral("Jedes Feld bestätigen")));
    links->addWidget(Haken(KvFeld::MULTIGRU, QStringLiteral("Aus mehreren Lagerorten wählen")));
    links->addWidget(
        Haken(KvFeld::FORMDRU, QStringLiteral("Rechnung/Lieferschein gilt im WWS als gedruckt")));
    links->addWidget(
        Haken(KvFeld::DUPREGUT, QStringLiteral("für Rechnungen/Lieferscheine Duplikat drucken")));
    links->addWidget(Haken(KvFeld::WGUOGUT, QStringLiteral("Warengruppenbericht ohne Gutscheine")));
    links->addWidget(Haken(KvFeld::ZENTKASSE, QStringLiteral("Umsatz nach Zahlungsarten ausweisen")));
    links->addWidget(Haken(KvFeld::MINBESTOK, QStringLiteral("Lagerbestände dürfen ins Minus gehen")));
    links->addWidget(Haken(KvFeld::NUMEINGABE, QStringLiteral("Tastaturfeld auf dem Bildschirm anzeigen")));
    links->addWidget(Haken(KvFeld::LOEBEZLI, QStringLiteral("Bezahlte Lieferscheine löschen")));
    links->addStretch();

    // The next receipt number is only shown: it is read-only and disabled, and it is kept in
    // belegNr_ instead of being registered with Binde.
    belegNr_ = new QLineEdit;
    belegNr_->setObjectName(QStringLiteral("edBELEGNR"));
    belegNr_->setReadOnly(true);
    belegNr_->setEnabled(false);
    rechts->addRow(QStringLiteral("nächste BON-Nummer:"), belegNr_);
    auto* pli = Zeile(KvFeld::PLI, QStringLiteral("Preislisten-Kennzeichen:"));
    rechts->addRow(QStringLiteral("Preislisten-Kennzeichen:"), pli);
    rechts->addRow(QStringLiteral("Eingabegrenze je Pos.:"),
        ZahlZeile(KvFeld::EINGRENZ, QStringLiteral("Eingabegrenze je Pos.:")));
    rechts->addRow(QStringLiteral("Filiale:"), Zeile(KvFeld::FILIALE, QStringLiteral("Filiale:")));
    rechts->addRow(QStringLiteral("Kassen-Identifikation:"),
        Zeile(KvFeld::KASSNR, QStringLiteral("Kassen-Identifikation:")));

    // The voucher goods group box is bound as Art::Gruppe and gets no entries here; it is kept in
    // gruppe_.
    gruppe_ = new QComboBox;
    gruppe_->setObjectName(QStringLiteral("coGSCHGRU"));
    // The open list is at least 300 pixels wide, wider than the closed box may be.
    gruppe_->view()->setMinimumWidth(300);
    Binde(KvFeld::GSCHGRU, gruppe_, Art::Gruppe, QStringLiteral("Gutschein-Warengruppe"));
    rechts->addRow(QStringLiteral("Gutschein-Warengruppe:"), gruppe_);

    auto* such = new QGroupBox(QStringLiteral(" Suchfeld für den Kassiervorgang "));
    such->setObjectName(QStringLiteral("rgSEARCHFIELD"));
    auto* suchLayout = new QVBoxLayout(such);
    // The button group belongs to the group box; a QButtonGroup is exclusive by default, so only
    // one of the two radio buttons can be checked.
    suchfeld_ = new QButtonGroup(such);
    // Each pair holds the code letter and the button text: "N" for the article number, "B" for the
    // name.
    for (const auto& [code, text] :
        { std::pair { "N", "Artikelnummer" }, std::pair { "B", "Bezeichnung" } }) {
        auto* r = new QRadioButton(QString::fromUtf8(text));
        r->setObjectName(QStringLiteral("rbSuch") + QLatin1String(code));
        // The "code" property carries the letter of the choice; the object name also ends in it,
        // e.g. "rbSuchN".
        r->setProperty("code", QString::fromLatin1(code));
        suchfeld_->addButton(r);
        suchLayout->addWidget(r);
    }
    // The group box is bound, not the button group, as the one widget for SEARCHFIELD under
    // Art::Wahl.
    Binde(KvFeld::SEARCHFIELD, such, Art::Wahl, QStringLiteral("Suchfeld für den Kassiervorgang"));
    rechts->addRow(such);
    return seite;
}

// Builds the second settings page: the cash account, bookkeeping path and discount text in a form
// on top, then the bank data group, the payment-type texts and an Info button.
QWidget* Tfokbeinst::SeiteEinstellungen2()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("tsEinstellungen2"));
    auto* layout = new QVBoxLayout(seite);
    auto* oben = new QFormLayout;
    layout->addLayout(oben);
    oben->addRow(QStringLiteral("Kassenkonto für Fibu:"),
        ZahlZeile(KvFeld::KASKONTO, QStringLiteral("Kassenkonto für Fibu:")));
    oben->addRow(QStringLiteral("FIBU-Pfad:"), Zeile(KvFeld::FIBUPFAD, QStringLiteral("FIBU-Pfad:")));
    oben->addRow(QStringLiteral("Text für Rabatte auf alle Positionen:"),
        Zeile(KvFeld::GRABTEXT, QStringLiteral("Text für Rabatte auf alle Positionen:")));

    auto* bank = new QGroupBox(QStringLiteral("Bankdaten für den Rechnungsdruck über die Kasse"));
    auto* bankLayout = new QFormLayout(bank);
    bankLayout->addRow(QStringLiteral("Bankname:"), Zeile(KvFeld::BANKNAME, QStringLiteral("Bankname:")));
    bankLayout->addRow(QStringLiteral("Bankleitzahl:"), Zeile(KvFeld::BLZ, QStringLiteral("Bankleitzahl:")));
    bankLayout->addRow(QStringLiteral("Kontonummer:"), Zeile(KvFeld::KTO, QStringLiteral("Kontonummer:")));
    layout->addWidget(bank);

    auto* texte = new QGroupBox(QStringLiteral("Texte für Zahlungsarten"));
    auto* texteLayout = new QFormLayout(texte);
    texteLayout->addRow(QStringLiteral("Bargeld:"), Zeile(KvFeld::BARTEXT, QStringLiteral("Bargeld:")));
    texteLayout->addRow(QStringLiteral("EC:"), Zeile(KvFeld::SCHECKTEXT, QStringLiteral("EC:")));
    texteLayout->addRow(
        QStringLiteral("Kreditkarte:"), Zeile(KvFeld::KARTETEXT, QStringLiteral("Kreditkarte:")));
    texteLayout->addRow(QStringLiteral("Gutschein:"), Zeile(KvFeld::GUTTEXT, QStringLiteral("Gutschein:")));
    texteLayout->addRow(
        QStringLiteral("Restrabatt:"), Zeile(KvFeld::ZARABTEXT, QStringLiteral("Restrabatt:")));
    layout->addWidget(texte);

    auto* info = new QPushButton(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("btInfo"));
    // Without auto-default, pressing Enter in an entry on this page does not press the Info
    // button.
    info->setAutoDefault(false);
    // The lambda captures nothing and only calls the free function bergabeparameter1Click.
    connect(info, &QPushButton::clicked, this, [] { bergabeparameter1Click(); });
    layout->addWidget(info, 0, Qt::AlignLeft);
    layout->addStretch();
    return seite;
}

// Builds the hardware page on a grid: display at row 0 column 0, barcode reader at row 1 column 0,
// printer in column 1 over rows 0 and 1, and drawer and card terminal across both columns in row
// 2.
QWidget* Tfokbeinst::SeiteHardware()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("tsHardware"));
    auto* layout = new QGridLayout(seite);

    auto* display = new QGroupBox(QStringLiteral("Kassendisplay"));
    auto* dl = new QFormLayout(display);
    dl->addRow(QStringLiteral("Serielle Schnittstelle:"),
        ZahlWahl(KvFeld::COMDISP, QStringLiteral("Kassendisplay - Serielle Schnittstelle"), Ports()));
    dl->addRow(QStringLiteral("Displaytyp:"),
        CodeWahl(KvFeld::DISPTYP, QStringLiteral("Displaytyp"),
            { QStringLiteral("1 = TMR-2002L"), QStringLiteral("2 = DSP800"),
                QStringLiteral("3 = JARLTECH 8004"), QStringLiteral("4 = EPSON DM-D110 / EPSON CD7220"),
                QStringLiteral("5 = DigiPos Toccare"), QStringLiteral("6 = Toshiba WILLPOS C10") }));
    dl->addRow(QStringLiteral("Werbetext (laufend):"),
        Zeile(KvFeld::KDZEILE1, QStringLiteral("Werbetext (laufend):")));
    {
        auto* zeile = new QHBoxLayout;
        // The offered seconds run from 0 to 300; WERBETEXT takes any typed value from 0 to
        // 99999999.
        zeile->addWidget(ZahlWahl(KvFeld::WERBETEXT, QStringLiteral("Werbetext starten nach … Sekunden"),
            Zahlen({ 0, 10, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300 })));
        zeile->addWidget(new QLabel(QStringLiteral("Sekunden")));
        dl->addRow(QStringLiteral("Werbetext starten nach"), zeile);
    }
    {
        auto* zeile = new QHBoxLayout;
        // The offered delays are milliseconds; per the label, a higher value makes the scrolling
        // text slower.
        zeile->addWidget(ZahlWahl(KvFeld::DISPVERZ, QStringLiteral("Geschwindigkeit des Lauftextes"),
            Zahlen({ 0, 100, 125, 150, 175, 200, 225, 250, 275, 300, 325, 350, 400 })));
        zeile->addWidget(new QLabel(QStringLiteral("in Millisekunden (hoher Wert=langsamer)")));
        dl->addRow(QStringLiteral("Geschwindigkeit des Lauftextes"), zeile);
    }
    layout->addWidget(display, 0, 0);

    auto* scanner = new QGroupBox(QStringLiteral("Barcodereader"));
    auto* sl = new QFormLayout(scanner);
    sl->addRow(QStringLiteral("Serielle Schnittstelle:"),
        ZahlWahl(KvFeld::COMSCANNER, QStringLiteral("Barcodereader - Serielle Schnittstelle"), Ports()));
    layout->addWidget(scanner, 1, 0);

    auto* drucker = new QGroupBox(QStringLiteral("Drucker"));
    auto* pl = new QFormLayout(drucker);
    pl->addRow(QStringLiteral("Schnittstelle:"),
        ZahlWahl(KvFeld::COMDRUCKER, QStringLiteral("Drucker - Schnittstelle"), Ports()));
    pl->addRow(QStringLiteral("Seriell (=C) / Parallel (=L):"),
        CodeWahl(KvFeld::DRUCKONCL, QStringLiteral("Seriell (=C) / Parallel (=L)"),
            { QStringLiteral("C=Serieller Drucker, sofortiger Druck, kein Druckertreiber notwendig"),
                QStringLiteral(
                    "L=Paralleler Drucker, Druck nach abkassieren, Druckertreiber erforderlich") }));
    pl->addRow(QStringLiteral("Druckertyp:"),
        CodeWahl(KvFeld::DRUTYP, QStringLiteral("Druckertyp"),
            { QStringLiteral("2=Drucker an IR-310 mit durchgeschleuster Schublade"),
                QStringLiteral("3=Drucker mit durchgeschleuster Schublade"),
                QStringLiteral("4=Drucker parallel mit Anzeige des Druckermenüs"),
                QStringLiteral("5=Drucker seriell Custom"),
                QStringLiteral("6=Drucker seriell Toshiba WILLPOS C10") }));
    pl->addRow(QStringLiteral("Spalten je Zeile:"),
        ZahlZeile(KvFeld::DRUSPALTEN, QStringLiteral("Spalten je Zeile:")));
    pl->addRow(QStringLiteral("Back Line Feed:"), Zeile(KvFeld::DRUBLF, QStringLiteral("Back Line Feed:")));
    pl->addRow(QStringLiteral("Anzahl BLF:"), ZahlZeile(KvFeld::DRUBLFANZ, QStringLiteral("Anzahl BLF:")));
    pl->addRow(QStringLiteral("Zeilen nach Druck:"),
        ZahlZeile(KvFeld::DRULFANZ, QStringLiteral("Zeilen nach Druck:")));
    layout->addWidget(drucker, 0, 1, 2, 1);

    auto* lade = new QGroupBox(QStringLiteral("Schublade und EC-Gerät"));
    auto* ll = new QFormLayout(lade);
    ll->addRow(QStringLiteral("Schnittstelle Schublade:"),
        ZahlWahl(KvFeld::COMLADE, QStringLiteral("Schnittstelle Schublade"), Ports()));
    // The entries are single characters, so the stored code equals the entry shown.
    ll->addRow(QStringLiteral("Typ:"),
        CodeWahl(KvFeld::SCHUBTYP, QStringLiteral("Typ"),
            { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("T") }));
    // The list only offers 300 to 900 ms; LADEVERZ still takes any typed value from 0 to 99999999.
    ll->addRow(QStringLiteral("Verzögerung in Millisekunden:"),
        ZahlWahl(KvFeld::LADEVERZ, QStringLiteral("Verzögerung in Millisekunden"),
            Zahlen({ 300, 400, 500, 600, 700, 800, 900 })));
    ll->addRow(QStringLiteral("Schnittstelle EC-Gerät:"),
        ZahlWahl(KvFeld::COMLADE2, QStringLiteral("Schnittstelle EC-Gerät"), Ports()));
    // Never shown in clear: the entry echoes dots and offers no copy.
    terminalPasswort_ = new QLineEdit;
    // The password entry is kept in terminalPasswort_ and is not registered with Binde, unlike the
    // other entries on this page.
    terminalPasswort_->setObjectName(QStringLiteral("edTerminalPasswort"));
    terminalPasswort_->setEchoMode(QLineEdit::Password);
    // These hints ask an input method for digits only and tell it not to learn or suggest the
    // text.
    terminalPasswort_->setInputMethodHints(
        Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    terminalPasswort_->setToolTip(QStringLiteral("6 Ziffern"));
    ll->addRow(QStringLiteral("Passwort EC-Terminal:"), terminalPasswort_);
    layout->addWidget(lade, 2, 0, 1, 2);
    return seite;
}

// Builds the header and footer page: seven header lines and three footer lines, each bound as its
// own text entry. Every header line gets the name "Kopfzeilen" and every footer line "Fußzeilen",
// so a message does not say which line is meant.
QWidget* Tfokbeinst::SeiteKopfFuss()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("tsKopfFuss"));
    auto* layout = new QVBoxLayout(seite);
    layout->addWidget(new QLabel(QStringLiteral("Kopfzeilen:")));
    for (KvFeld f :
        { KvFeld::KOZ1, KvFeld::KOZ2, KvFeld::KOZ3, KvFeld::KOZ4, KvFeld::KOZ5, KvFeld::KOZ6, KvFeld::KOZ7 })
        layout->addWidget(Zeile(f, QStringLiteral("Kopfzeilen:")));
    layout->addWidget(new QLabel(QStringLiteral("Fußzeilen:")));
    for (KvFeld f : { KvFeld::FUZ1, KvFeld::FUZ2, KvFeld::FUZ3 })
        layout->addWidget(Zeile(f, QStringLiteral("Fußzeilen:")));
    layout->addStretch();
    return seite;
}

} // namespace core
