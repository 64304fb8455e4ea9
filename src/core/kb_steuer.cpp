/*
 * Builds the main window's side menu from a fixed entry table, filtered by access rights, network
 * mode and registered handlers. Handlers are registered by name in a process-wide hash and may be
 * tied to an owner object; once that owner is deleted, the handler counts as missing.
 * MenueAufbauen clears the menu column and remembers the state for MenueNeuAufbauen. It then walks
 * the table in runs of entries that share state and category, creating a collapsible
 * TMenueKategorie with one button per usable entry. VerdrahteMenue installs the build hook and the
 * main menu's handlers, so it must run before any build.
 */
#include "core/kb_steuer.h"

#include "core/kb_benutzer.h"
#include "core/kb_einst.h"
#include "core/kb_formgen.h"
#include "core/kb_hau.h"
#include "core/kb_info.h"
#include "core/kb_update.h"
#include "core/kb_variable.h"
#include "core/lib2.h"

#include <QHash>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace core {
namespace {

// One registered menu action. mitOwner records that an owner was given, so a null QPointer can
// tell a deleted owner apart from no owner at all.
struct Handler {
    std::function<void()> fn;
    QPointer<QObject> owner;
    bool mitOwner = false;
};

QHash<QString, Handler>& handlerListe()
{
    static QHash<QString, Handler> liste;
    return liste;
}

// Supplies button captions for payment-kind entries; while it is empty, the kind name itself is
// the caption.
std::function<QString(const QString&)>& zahlArtGeber()
{
    static std::function<QString(const QString&)> geber;
    return geber;
}

// Holds the state of the last accepted MenueAufbauen call; it stays empty until the first build.
QString& letzterZustand()
{
    static QString zustand;
    return zustand;
}

// Returns a handler only when it has a callable and any owner it was given still exists. The
// pointer stays valid only until the hash changes.
const Handler* gueltigerHandler(const QString& name)
{
    const auto it = handlerListe().constFind(name);
    if (it == handlerListe().cend() || !it->fn)
        return nullptr;
    if (it->mitOwner && !it->owner)
        return nullptr;
    return &it.value();
}

// kRechtImmer grants access without looking at zugriff; every other right goes through HatZugriff.
bool gewaehrt(int recht, const QString& zugriff)
{
    return recht == kRechtImmer || HatZugriff(zugriff, recht);
}

const QString kSkyBlue = QStringLiteral("#87CEEB");

} // namespace

// zugriff holds one character per right, with right 1 at position 0, and only an 'N' refuses.
// kRechtNie is always refused and rights outside 1..size are granted: with "JNJ", right 2 is
// refused while 1, 3 and 7 are granted.
bool HatZugriff(const QString& zugriff, int recht)
{
    if (recht == kRechtNie)
        return false;
    if (recht < 1 || recht > zugriff.size())
        return true;
    return zugriff.at(recht - 1) != QLatin1Char('N');
}

bool HatZugriff(int recht)
{
    // Without a main window, the empty access string grants every right except kRechtNie.
    const Tfokbhau* h = fokbhau();
    return HatZugriff(h ? h->cZugriff : QString(), recht);
}

// ---------------------------------------------------------------- widgets

TMenueKategorie::TMenueKategorie(const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    // A header button toggles the visibility of the content widget that holds the buttons, and the
    // category starts collapsed.
    setObjectName(QStringLiteral("cgKategorie"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    kopf_ = new QPushButton(caption, this);
    kopf_->setObjectName(QStringLiteral("cgKopf"));
    kopf_->setStyleSheet(QStringLiteral("background-color: %1; font-weight: bold;").arg(kSkyBlue));
    // The column is worked with the mouse or a touch screen: a click leaves the keyboard focus
    // where it was (the till's quantity field), so that it is there again after the dialog.
    kopf_->setFocusPolicy(Qt::NoFocus);
    l->addWidget(kopf_);
    inhalt_ = new QWidget(this);
    knopfLayout_ = new QVBoxLayout(inhalt_);
    knopfLayout_->setContentsMargins(4, 0, 0, 0);
    knopfLayout_->setSpacing(1);
    l->addWidget(inhalt_);
    // Each header click flips zu_, so clicks alternate between open and closed.
    connect(kopf_, &QPushButton::clicked, this, [this] { SetzZugeklappt(!zu_); });
    SetzZugeklappt(true);
}

QString TMenueKategorie::Caption() const
{
    return kopf_->text();
}

void TMenueKategorie::SetzZugeklappt(bool zu)
{
    zu_ = zu;
    // Only the content widget is hidden; the header stays visible.
    inhalt_->setVisible(!zu);
}

QPushButton* TMenueKategorie::NeuerKnopf(
    const QString& caption, std::function<void()> handler, QObject* owner)
{
    // Buttons are children of inhalt_ and named "cgKnopf", so Knoepfe finds them as direct
    // children. Like the header, they take no focus.
    auto* k = new QPushButton(caption, inhalt_);
    k->setObjectName(QStringLiteral("cgKnopf"));
    k->setFocusPolicy(Qt::NoFocus);
    knopfLayout_->addWidget(k);
    // The connection's context is the owner, or the button itself, so clicks stop calling the
    // handler once the owner is deleted. The handler is copied into the lambda.
    if (handler)
        connect(k, &QPushButton::clicked, owner ? owner : k, [handler] { handler(); });
    return k;
}

QList<QPushButton*> TMenueKategorie::Knoepfe() const
{
    return inhalt_->findChildren<QPushButton*>(QStringLiteral("cgKnopf"), Qt::FindDirectChildrenOnly);
}

TKategorieMenue::TKategorieMenue(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cgMenu"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    // The trailing stretch keeps the categories packed at the top.
    layout_->addStretch(1);
}

void TKategorieMenue::Leeren()
{
    // Each category is taken out of the layout, hidden and unparented at once, so Kategorien and
    // the next build stop seeing it; the deletion itself waits for the event loop.
    for (TMenueKategorie* k : Kategorien()) {
        layout_->removeWidget(k);
        k->hide();
        k->setParent(nullptr);
        k->deleteLater();
    }
}

TMenueKategorie* TKategorieMenue::NeueKategorie(const QString& caption)
{
    auto* k = new TMenueKategorie(caption, this);
    // count() - 1 is the stretch's index, so categories keep the order in which they were created.
    layout_->insertWidget(layout_->count() - 1, k); // before the closing stretch
    return k;
}

QList<TMenueKategorie*> TKategorieMenue::Kategorien() const
{
    return findChildren<TMenueKategorie*>(QString(), Qt::FindDirectChildrenOnly);
}

// ---------------------------------------------------------------- building blocks

TMenueKategorie* MenueKategorie(
    TKategorieMenue& menue, int recht, const QString& caption, const QString& zugriff)
{
    // A refused category is not created; the caller gets nullptr, and MenueKnopf then adds nothing
    // to it.
    if (!gewaehrt(recht, zugriff))
        return nullptr;
    TMenueKategorie* k = menue.NeueKategorie(caption);
    k->SetzZugeklappt(true);
    return k;
}

void MenueKnopf(int recht, TMenueKategorie* kategorie, const QString& caption, std::function<void()> handler,
    QObject* owner, const QString& zugriff)
{
    // A null category drops the button silently.
    if (!kategorie || !gewaehrt(recht, zugriff))
        return;
    kategorie->NeuerKnopf(caption, std::move(handler), owner);
}

// ---------------------------------------------------------------- the entry list

const std::vector<MenueEintrag>& MenueEintraege()
{
    // An entry appears only while a handler of its name is registered. A category is built per run
    // of adjacent entries, so entries of one category must stand next to each other; otherwise the
    // same caption would become two categories.
    static const std::vector<MenueEintrag> liste = {
        // state "Haupt"
        { "Haupt", "...", -1, true, false, "Kasse", -1, false, "KasseClick", nullptr },
        { "Haupt", "Stammdaten", 25, false, false, "Benutzer", 28, false, "Benutzer1Click", nullptr },
        { "Haupt", "Berichte", 32, false, false, "Finanz", 33, false, "Aktuell1Click", nullptr },
        { "Haupt", "Berichte", 32, false, false, "Warengruppen", 34, false, "Aktuell2Click", nullptr },
        { "Haupt", "Berichte", 32, false, false, "Zeit", 35, false, "Aktuell3Click", nullptr },
        { "Haupt", "Berichte", 32, false, false, "Journal", 36, false, "Aktuell4Click", nullptr },
        { "Haupt", "Berichte", 32, false, false, "Abverkauf", 37, false, "Aktuell5Click", nullptr },
        { "Haupt", "Berichte", 32, false, false, "Schublade", 38, false, "Aktuell6Click", nullptr },
        { "Haupt", "Berichte-Ablage", 32, false, false, "Finanz", 33, false, "Ablage1Click", nullptr },
        { "Haupt", "Berichte-Ablage", 32, false, false, "Warengruppen", 34, false, "Ablage2Click", nullptr },
        { "Haupt", "Berichte-Ablage", 32, false, false, "Zeit", 35, false, "Ablage3Click", nullptr },
        { "Haupt", "Berichte-Ablage", 32, false, false, "Journal", 36, false, "Ablage4Click", nullptr },
        { "Haupt", "Berichte-Ablage", 32, false, false, "Abverkauf", 37, false, "Ablage5Click", nullptr },
        { "Haupt", "Berichte-Ablage", 32, false, false, "Schubladen", 38, false, "Ablage6Click", nullptr },
        { "Haupt", "Optionen", 32, false, false, "Einstellungen", 48, false, "Einstellungen1Click", nullptr },
        { "Haupt", "Optionen", 32, false, false, "Variable Daten", 47, false, "VariableDaten1Click",
            nullptr },
        { "Haupt", "Optionen", 32, false, false, "Fernsteuerung starten", 47, false,
            "Fernsteuerungstarten1Click", nullptr },
        { "Haupt", "Optionen", 32, false, false, "Update einspielen", 47, false, "Updateeinspielen1Click",
            nullptr },
        { "Haupt", "Optionen", 32, false, false, "DSFinV-K Export", 13, false, "DSFinExp1Click", nullptr },
        { "Haupt", "Optionen", 32, false, false, "Formulare/Berichte", 50, false, "Formulargenerator1Click",
            nullptr },
        { "Haupt", "Optionen", 32, false, false, "Info", 51, false, "Info1Click", nullptr },
        { "Haupt", "Kassenabschluß", 13, false, true, "Abschließen", 13, false, "AbMenu1Click", nullptr },
        { "Haupt", "...", -1, true, false, "Anleitung", -1, false, "SpB_F1Click", nullptr },
        { "Haupt", "...", -1, true, false, "Beenden", -1, false, "Ende1Click", nullptr },
        // state "Kasse"
        { "Kasse", "Kassierart", -1, false, false, "Bon", -1, false, "KassArtBonClick", nullptr },
        { "Kasse", "Kassierart", -1, false, false, "Rechnung Bezahlen", 15, true, "KassArtRechBezClick",
            nullptr },
        { "Kasse", "Kassierart", -1, false, false, "Lieferschein bezahlen", 17, true, "KassArtLiefBezClick",
            nullptr },
        { "Kasse", "...", -1, true, false, "Retour-Taste", -1, false, "Retour1Click", nullptr },
        { "Kasse", "...", -1, true, false, "Bon Nachdruck", -1, false, "BonNachdrucknachNummer1Click",
            nullptr },
        { "Kasse", "...", -1, true, false, "Kassenbestand", 8, false, "Kassenbestand1Click", nullptr },
        { "Kasse", "...", -1, true, false, "Bar-Ausgabe", 9, false, "BarAusgabe1Click", nullptr },
        { "Kasse", "...", -1, true, false, "Bon Storno", 7, false, "BonStorno1Click", nullptr },
        { "Kasse", "...", -1, true, false, "Schublade öffnen", 11, false, "Schubladeffnen1Click", nullptr },
        { "Kasse", "...", -1, true, false, "Kundenauswahl", -1, false, "Kundenauswhlen1Click", nullptr },
        { "Kasse", "...", -1, true, false, "Benutzerwechsel", -1, false, "Benutzerwechseln1Click", nullptr },
        { "Kasse", "Korrektur", 10, false, false, "", 10, false, "Barvernderungen1Click", "Bar" },
        { "Kasse", "Korrektur", 10, false, false, "", 10, false, "Scheckvernderungen1Click", "Scheck" },
        { "Kasse", "Korrektur", 10, false, false, "", 10, false, "Kreditscheine1Click", "Karte" },
        { "Kasse", "...", -1, true, false, "Kassenabschluß", 13, false, "Kassenabschlu1Click", nullptr },
        { "Kasse", "...", -1, true, false, "Beenden", -1, false, "btCloseClick", nullptr },
        // state "KasseAktiverBeleg"
        { "KasseAktiverBeleg", "...", -1, true, false, "Retour-Taste", -1, false, "Retour1Click", nullptr },
        { "KasseAktiverBeleg", "...", -1, true, false, "Gesamtrabatt", 5, false, "Gesamtrabatt1Click",
            nullptr },
        { "KasseAktiverBeleg", "...", -1, true, false, "Total Storno", 6, false, "TotalStorno1Click",
            nullptr },
        { "KasseAktiverBeleg", "...", -1, true, false, "Storno", 7, false, "btStornoClick", nullptr },
    };
    return liste;
}

void SetzMenueHandler(const QString& handler, std::function<void()> fn, QObject* owner)
{
    // An empty function removes the name instead of storing an entry that cannot run; a new
    // registration replaces an old one of the same name.
    if (!fn) {
        handlerListe().remove(handler);
        return;
    }
    handlerListe().insert(handler, Handler { std::move(fn), QPointer<QObject>(owner), owner != nullptr });
}

bool HatMenueHandler(const QString& handler)
{
    return gueltigerHandler(handler) != nullptr;
}

void LoescheMenueHandler()
{
    // This also drops the handlers from VerdrahteMenue, so later builds show no categories until
    // handlers are registered again.
    handlerListe().clear();
}

void SetzZahlArtTextGeber(std::function<QString(const QString&)> geber)
{
    // Affects only later builds; the current menu keeps its captions until it is rebuilt.
    zahlArtGeber() = std::move(geber);
}

// ---------------------------------------------------------------- building the menu

TKategorieMenue* cgMenu(Tfokbhau& hau)
{
    // The menu is looked up by object name among all descendants of the column and created on
    // first use. A column without a layout gets a vertical one.
    QWidget* spalte = hau.menueSpalte();
    if (auto* m = spalte->findChild<TKategorieMenue*>(QStringLiteral("cgMenu")))
        return m;
    auto* m = new TKategorieMenue(spalte);
    if (!spalte->layout())
        spalte->setLayout(new QVBoxLayout);
    spalte->layout()->setContentsMargins(0, 0, 0, 0);
    spalte->layout()->addWidget(m);
    return m;
}

void MenueAufbauen(Tfokbhau& hau, const QString& zustand)
{
    // An unknown state leaves both the menu and the remembered state untouched.
    if (zustand != QLatin1String("Haupt") && zustand != QLatin1String("Kasse")
        && zustand != QLatin1String("KasseAktiverBeleg"))
        return;
    TKategorieMenue* menue = cgMenu(hau);
    menue->Leeren();
    // Stored before building, so MenueNeuAufbauen can repeat the build.
    letzterZustand() = zustand;
    const QString zugriff = hau.cZugriff;
    const auto& liste = MenueEintraege();
    // The entries of one category follow each other; a new run starts a new category.
    std::size_t i = 0;
    while (i < liste.size()) {
        const MenueEintrag& kopf = liste[i];
        std::size_t ende = i;
        // ende moves past every entry with kopf's state and category; for example, the six
        // "Berichte" entries of "Haupt" form one run [i, i+6).
        while (ende < liste.size() && QLatin1String(liste[ende].zustand) == QLatin1String(kopf.zustand)
            && QLatin1String(liste[ende].kategorie) == QLatin1String(kopf.kategorie))
            ++ende;
        // The settings for the whole category (right, network flag, open flag) come only from the
        // run's first entry.
        if (zustand == QLatin1String(kopf.zustand) && (!kopf.kategorieNurNetz || hau.VAR_NETZ)) {
            bool einerDa = false;
            // A category is made only if at least one entry of the run has a usable handler, so no
            // header is created for a run with none.
            for (std::size_t j = i; j < ende; ++j)
                einerDa = einerDa || HatMenueHandler(QString::fromLatin1(liste[j].handler));
            TMenueKategorie* kat = einerDa ? MenueKategorie(*menue, kopf.kategorieRecht,
                                       Uebersetze(QString::fromUtf8(kopf.kategorie)), zugriff)
                                           : nullptr;
            if (kat) {
                for (std::size_t j = i; j < ende; ++j) {
                    const MenueEintrag& e = liste[j];
                    const Handler* h = gueltigerHandler(QString::fromLatin1(e.handler));
                    if (!h || (e.nurNetz && !hau.VAR_NETZ))
                        continue;
                    QString caption;
                    // An entry with a payment kind takes its caption from the provider, not from
                    // its translated knopf text.
                    if (e.zahlArt) {
                        const QString art = QString::fromLatin1(e.zahlArt);
                        caption = zahlArtGeber() ? zahlArtGeber()(art) : art;
                    } else {
                        caption = Uebersetze(QString::fromUtf8(e.knopf));
                    }
                    // An owner is passed only for handlers registered with one, so the button's
                    // connection ends with that owner.
                    MenueKnopf(
                        e.recht, kat, caption, h->fn, h->mitOwner ? h->owner.data() : nullptr, zugriff);
                }
                // The collapse state is applied after the buttons are added; a run whose first
                // entry is marked open shows its buttons at once.
                kat->SetzZugeklappt(!kopf.offen);
            }
        }
        i = ende;
    }
}

void MenueAufbauen(const QString& zustand)
{
    // Does nothing while no main window exists.
    if (Tfokbhau* h = fokbhau())
        MenueAufbauen(*h, zustand);
}

QString MenueZustand()
{
    return letzterZustand();
}

void MenueNeuAufbauen(Tfokbhau& hau)
{
    // Rebuilds only after a first accepted build; before that there is no state to repeat.
    if (!letzterZustand().isEmpty())
        MenueAufbauen(hau, letzterZustand());
}

void VerdrahteMenue(Tfokbhau& hau)
{
    Tfokbhau* h = &hau;
    // The main window is captured by pointer. Passing h as the owner makes these handlers count as
    // missing once the window is deleted.
    hau.schritte.menueAufbauen = [h](const QString& zustand) { MenueAufbauen(*h, zustand); };
    SetzMenueHandler(
        QStringLiteral("Ende1Click"), [h] { h->close(); }, h);
    // The windows opened from the main menu are refused while the till is open.
    SetzMenueHandler(
        QStringLiteral("Benutzer1Click"),
        [h] {
            // The check runs at click time, not at build time, so the button stays visible while
            // the till is open.
            if (!h->KasseOffen())
                BenutzerZeigen();
        },
        h);
    // Settings, variable data and the form generator open without checking whether the till is
    // open.
    SetzMenueHandler(
        QStringLiteral("Einstellungen1Click"), [] { EinstellungenZeigen(); }, h);
    SetzMenueHandler(
        QStringLiteral("VariableDaten1Click"), [] { VariableDatenZeigen(); }, h);
    SetzMenueHandler(
        QStringLiteral("Formulargenerator1Click"), [] { FormularGeneratorZeigen(); }, h);
    SetzMenueHandler(
        QStringLiteral("Info1Click"),
        [h] {
            if (!h->KasseOffen())
                InfoZeigen();
        },
        h);
    // Updates, too, are started without the till check.
    SetzMenueHandler(
        QStringLiteral("Updateeinspielen1Click"), [] { Updateeinspielen1Click(); }, h);
}

} // namespace core
