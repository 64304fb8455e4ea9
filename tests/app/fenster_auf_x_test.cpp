// The real tellarix on a virtual X server (Xvfb, no window manager), driven as a cashier drives
// it: keys and mouse clicks through the X server (xdotool), on the demo installation with the
// local fake of the cloud service. Every top-level window the till opens on the way (login, a
// message box, the main window with the till screen, the payment window on two receipts, a
// message box over it, the change dialog, the choice of lines to cancel, the receipt storno's
// number dialog and its question, the cash office's windows, the goods-group buttons, the
// closing dialog and its question, the DSFinV-K export with its progress, the branch closing
// of the mode FILAB with its log and its closing box) is taken from the screen as the X server shows it and
// must show more than one colour, and not only black.
//
// The program tells which windows it shows, when they are painted and where their buttons are
// through its window protocol (src/app/fenster_protokoll.h). Every wait is bounded; the program
// and the X server are ended when the test ends. With VD_BILDER_ORDNER set, the screenshots are
// also copied into that folder.
#include "demo_installation.h"
#include "fake_cloud_process.h"
#include "filialtage.h"
#include "support/temp_dir.h"
#include "xbase/table.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kStartMs = 60000; // the program up to its login window
constexpr int kSchrittMs = 20000; // any later step
constexpr int kMalMs = 5000; // a shown window until the screen shows it painted

struct Fenster {
    quint64 id = 0;
    QRect ort;
    QString titel;
};

struct Knopf {
    QRect ort;
    bool aktiv = false;
};

QString programm(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Xvfb on a display number it picks itself.
class XServer {
public:
    ~XServer()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.terminate();
            if (!p_.waitForFinished(5000)) {
                p_.kill();
                p_.waitForFinished(5000);
            }
        }
    }
    bool starte(QString* fehler, const QString& schirm = QStringLiteral("1280x1024x24"))
    {
        p_.setProgram(programm("Xvfb"));
        p_.setArguments({ "-displayfd", "1", "-screen", "0", schirm, "-nolisten", "tcp", "-noreset" });
        p_.start();
        if (!p_.waitForStarted(10000)) {
            *fehler = "Xvfb startet nicht: " + p_.errorString();
            return false;
        }
        QByteArray aus;
        QDeadlineTimer frist(15000);
        while (!aus.contains('\n') && !frist.hasExpired() && p_.state() == QProcess::Running) {
            p_.waitForReadyRead(int(std::max<qint64>(1, frist.remainingTime())));
            aus += p_.readAllStandardOutput();
        }
        bool ok = false;
        const int nr = aus.trimmed().toInt(&ok);
        if (!ok) {
            *fehler = "Xvfb nennt keine Anzeige: " + QString::fromLocal8Bit(aus + p_.readAllStandardError());
            return false;
        }
        display_ = QStringLiteral(":%1").arg(nr);
        return true;
    }
    const QString& display() const { return display_; }

private:
    QProcess p_;
    QString display_;
};

// The window manager openbox on that X server, up once it has announced itself on the root
// window (a program started before would find no window manager).
class Fensterverwalter {
public:
    ~Fensterverwalter()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.terminate();
            if (!p_.waitForFinished(5000)) {
                p_.kill();
                p_.waitForFinished(5000);
            }
        }
    }
    bool starte(const QProcessEnvironment& env, QString* fehler)
    {
        p_.setProcessEnvironment(env);
        p_.setProgram(programm("openbox"));
        p_.setArguments({ "--sm-disable" });
        p_.start();
        if (!p_.waitForStarted(10000)) {
            *fehler = "openbox startet nicht: " + p_.errorString();
            return false;
        }
        QDeadlineTimer frist(15000);
        while (!frist.hasExpired() && p_.state() == QProcess::Running) {
            QProcess xprop;
            xprop.setProcessEnvironment(env);
            xprop.start(programm("xprop"), { "-root", "_NET_SUPPORTING_WM_CHECK" });
            if (xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id"))
                return true;
            p_.waitForFinished(100);
        }
        *fehler
            = "openbox meldet sich nicht am Bildschirm: " + QString::fromLocal8Bit(p_.readAllStandardError());
        return false;
    }

private:
    QProcess p_;
};

// Qt's own English texts, which a cashier must never see (a window showing one has not been
// given Qt's German translation or a text of its own).
bool englischerQtText(const QString& text)
{
    static const QSet<QString> englisch { "Cancel", "Yes", "No", "Yes to All", "No to All", "Close", "Apply",
        "Save", "Discard", "Open", "Print", "Properties", "Options", "Printer", "Help", "Abort", "Retry",
        "Ignore", "Reset", "Restore Defaults", "Location:", "Type:", "Output file:", "Print range",
        "Print all", "Pages from", "Current Page", "Selection", "Copies", "Copies:", "Collate", "Reverse",
        "Page Setup", "Page setup", "Paper", "Orientation", "Portrait", "Landscape", "Print to File (PDF)",
        "Duplex Printing", "Color Mode", "Options >>", "Options <<", "Show Details...", "Hide Details..." };
    return englisch.contains(text.trimmed());
}

// tellarix, followed through its window protocol.
class Tellarix {
public:
    ~Tellarix()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(10000);
        }
    }
    void starte(const QProcessEnvironment& env, const QStringList& args,
        const QString& programm = QStringLiteral(VD_TELLARIX_EXE))
    {
        p_.setProcessEnvironment(env);
        p_.setProgram(programm);
        p_.setArguments(args);
        p_.setProcessChannelMode(QProcess::SeparateChannels);
        p_.start();
        p_.waitForStarted(10000);
    }
    bool laeuft() const { return p_.state() == QProcess::Running; }
    // Ends the program (its tables are then free to be read).
    void beende()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(10000);
        }
    }
    QString stderrText() { return QString::fromLocal8Bit(fehler_ += p_.readAllStandardError()); }

    // Reads the protocol until the condition holds or the time is up.
    bool warte(const std::function<bool()>& bedingung, int ms)
    {
        QDeadlineTimer frist(ms);
        for (;;) {
            lies();
            if (bedingung())
                return true;
            if (frist.hasExpired() || p_.state() != QProcess::Running)
                return false;
            p_.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(frist.remainingTime(), 200))));
        }
    }

    // A window with this title painted after protocol event number ab.
    std::optional<Fenster> gemalt(const QString& titel, int ab = 0) const
    {
        for (auto it = gemalt_.begin(); it != gemalt_.end(); ++it)
            if (it->titel == titel && gemaltNr_.value(it.key()) > ab)
                return *it;
        return std::nullopt;
    }
    // The same, another window than the one with id ausser (a box with its window's title).
    std::optional<Fenster> gemaltAusser(const QString& titel, int ab, quint64 ausser) const
    {
        for (auto it = gemalt_.begin(); it != gemalt_.end(); ++it)
            if (it->titel == titel && it.key() != ausser && gemaltNr_.value(it.key()) > ab)
                return *it;
        return std::nullopt;
    }
    bool sichtbar(quint64 id) const { return gemalt_.contains(id); }
    // A window with this title shown and still open, painted or not.
    std::optional<Fenster> gezeigt(const QString& titel) const
    {
        for (const Fenster& f : gezeigt_)
            if (f.titel == titel)
                return f;
        return std::nullopt;
    }
    std::optional<Knopf> knopf(quint64 fenster, const QString& name) const
    {
        const auto k = knoepfe_.value(fenster);
        if (!k.contains(name))
            return std::nullopt;
        return k.value(name);
    }
    int ereignis() const { return nr_; }
    // The texts window id showed when its buttons were written last.
    QStringList texte(quint64 fenster) const { return texte_.value(fenster); }
    // The window and the object name of the widget that took the keyboard focus last.
    const std::pair<quint64, QString>& fokus() const { return fokus_; }
    QString fensterListe() const
    {
        QStringList l;
        for (const Fenster& f : gemalt_)
            l << "\"" + f.titel + "\"";
        return l.join(", ");
    }

private:
    void lies()
    {
        puffer_ += p_.readAllStandardOutput();
        fehler_ += p_.readAllStandardError();
        qsizetype ende;
        while ((ende = puffer_.indexOf('\n')) >= 0) {
            const QString zeile = QString::fromUtf8(puffer_.left(ende));
            puffer_.remove(0, ende + 1);
            zeileVerarbeiten(zeile);
        }
    }
    void zeileVerarbeiten(const QString& zeile)
    {
        const QStringList t = zeile.split(QLatin1Char(' '));
        if (t.size() >= 8 && t[0] == "FENSTER" && (t[1] == "GEMALT" || t[1] == "GEZEIGT")) {
            const quint64 id = t[2].toULongLong();
            const Fenster f { id, QRect(t[3].toInt(), t[4].toInt(), t[5].toInt(), t[6].toInt()),
                QStringList(t.mid(7)).join(QLatin1Char(' ')) };
            if (t[1] == "GEZEIGT") {
                gemalt_.remove(id);
                gezeigt_.insert(id, f);
                return;
            }
            gemalt_.insert(id, f);
            gemaltNr_.insert(id, ++nr_);
        } else if (t.size() >= 3 && t[0] == "FENSTER" && t[1] == "TITEL") {
            // The caption of a shown window changed: it is found by its new one.
            const quint64 id = t[2].toULongLong();
            const QString neu = QStringList(t.mid(3)).join(QLatin1Char(' '));
            if (gemalt_.contains(id))
                gemalt_[id].titel = neu;
            if (gezeigt_.contains(id))
                gezeigt_[id].titel = neu;
        } else if (t.size() >= 2 && t[0] == "FOKUS") {
            fokus_ = { t[1].toULongLong(), t.value(2) };
            ++nr_;
        } else if (t.size() >= 3 && t[0] == "TEXT") {
            neueTexte_[t[1].toULongLong()] << QStringList(t.mid(2)).join(QLatin1Char(' '));
        } else if (t.size() >= 3 && t[0] == "FENSTER" && t[1] == "VERSTECKT") {
            gemalt_.remove(t[2].toULongLong());
            gezeigt_.remove(t[2].toULongLong());
            ++nr_;
        } else if (t.size() == 8 && t[0] == "KNOPF") {
            neueKnoepfe_[t[1].toULongLong()].insert(
                t[2], Knopf { QRect(t[3].toInt(), t[4].toInt(), t[5].toInt(), t[6].toInt()), t[7] == "1" });
        } else if (t.size() == 2 && t[0] == "KNOPFENDE") {
            const quint64 id = t[1].toULongLong();
            knoepfe_.insert(id, neueKnoepfe_.take(id));
            texte_.insert(id, neueTexte_.take(id));
            ++nr_;
        }
    }

    QProcess p_;
    QByteArray puffer_;
    QByteArray fehler_;
    QHash<quint64, Fenster> gemalt_;
    QHash<quint64, Fenster> gezeigt_;
    QHash<quint64, int> gemaltNr_;
    QHash<quint64, QHash<QString, Knopf>> knoepfe_;
    QHash<quint64, QHash<QString, Knopf>> neueKnoepfe_;
    QHash<quint64, QStringList> texte_;
    QHash<quint64, QStringList> neueTexte_;
    std::pair<quint64, QString> fokus_;
    int nr_ = 0;
};

class FensterAufX : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    XServer x;
    Fensterverwalter wm;
    Tellarix tellarix;
    QProcessEnvironment env;
    int bildNr = 0;
    QStringList befund; // one line per window looked at

    // The X server's screen and whether a window manager runs on it (a fixture's own choice).
    virtual QString schirm() const { return QStringLiteral("1280x1024x24"); }
    virtual bool mitFensterverwalter() const { return false; }

    void SetUp() override
    {
        for (const char* p : { "Xvfb", "xdotool" })
            ASSERT_FALSE(programm(p).isEmpty()) << p << " fehlt: scripts/setup installiert es (Testpakete)";
        if (mitFensterverwalter())
            for (const char* p : { "openbox", "xprop" })
                ASSERT_FALSE(programm(p).isEmpty())
                    << p << " fehlt: scripts/setup installiert es (Testpakete)";
        QString fehler;
        ASSERT_TRUE(x.starte(&fehler, schirm())) << fehler.toStdString();
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(demo::SchreibeDemo(dir.path(), true, &fehler)) << fehler.toStdString();
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(fake->tseEinstellungen(dir.file("klog")).toUtf8());
        // A temporary folder of its own: another program started on this machine meanwhile
        // clears the report tables of the shared one at its start.
        QDir().mkpath(dir.file("temp"));
        ini.write(("\n[folders]\ntemp=" + dir.file("temp") + "\n").toUtf8());
        ini.close();
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        env.remove("XAUTHORITY");
        env.insert("VENDARO_CONFIG", dir.file("vendaro.ini"));
        QDir().mkpath(dir.file("bilder"));
        if (mitFensterverwalter())
            ASSERT_TRUE(wm.starte(env, &fehler)) << fehler.toStdString();
    }

    void TearDown() override
    {
        for (const QString& b : befund)
            std::printf("%s\n", qPrintable(b));
    }

    bool xdotool(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programm("xdotool"), args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(2000);
            ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << " endet nicht";
            return false;
        }
        EXPECT_EQ(p.exitCode(), 0) << "xdotool " << args.join(' ').toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
        return p.exitCode() == 0;
    }
    // Keys (X key names: "Return", "9") into a window: it is given the input focus first
    // (without a window manager nobody else does).
    void tippe(const Fenster& f, const QStringList& tasten)
    {
        xdotool(
            QStringList { "windowfocus", "--sync", QString::number(f.id), "key", "--delay", "30" } + tasten);
    }
    static QStringList zeichen(const QString& text)
    {
        QStringList l;
        for (QChar c : text)
            l << (c == QLatin1Char(',')     ? QStringLiteral("comma")
                    : c == QLatin1Char('.') ? QStringLiteral("period")
                                            : QString(c));
        return l;
    }
    void klicke(const Knopf& k)
    {
        const QPoint m = k.ort.center();
        xdotool({ "mousemove", QString::number(m.x()), QString::number(m.y()), "click", "1" });
    }

    Fenster warteGemalt(const QString& titel, int ab, int ms = kSchrittMs)
    {
        std::optional<Fenster> f;
        const bool ok = tellarix.warte([&] { return (f = tellarix.gemalt(titel, ab)).has_value(); }, ms);
        if (ok)
            return *f;
        // Shown but never painted: what the screen shows of it goes into the report.
        if (const std::optional<Fenster> g = tellarix.gezeigt(titel); g && g->ort.width() > 0) {
            ADD_FAILURE() << "das Fenster \"" << titel.toStdString()
                          << "\" ist offen, wird aber nicht gemalt";
            pruefeBild(*g, "ungemalt");
        } else {
            ADD_FAILURE() << "das Fenster \"" << titel.toStdString()
                          << "\" erscheint nicht; offen: " << tellarix.fensterListe().toStdString() << "\n"
                          << tellarix.stderrText().toStdString();
        }
        return Fenster {};
    }
    void warteWeg(const Fenster& f)
    {
        EXPECT_TRUE(tellarix.warte([&] { return !tellarix.sichtbar(f.id); }, kSchrittMs))
            << "das Fenster \"" << f.titel.toStdString() << "\" schließt nicht";
    }
    Knopf warteKnopf(const Fenster& f, const QString& name)
    {
        std::optional<Knopf> k;
        EXPECT_TRUE(tellarix.warte(
            [&] {
                k = tellarix.knopf(f.id, name);
                return k && k->aktiv;
            },
            kSchrittMs))
            << "kein benutzbarer Knopf " << name.toStdString() << " in \"" << f.titel.toStdString() << "\"";
        return k.value_or(Knopf {});
    }

    // Takes the window's rectangle from the screen until it shows more than one colour (the
    // painting may still be on its way), at most kMalMs; the last picture stays in the folder.
    void pruefeBild(const Fenster& f, const char* wofuer)
    {
        ASSERT_GT(f.ort.width(), 0) << wofuer;
        const QString datei
            = dir.file(QStringLiteral("bilder/%1_%2.png").arg(++bildNr, 2, 10, QLatin1Char('0')).arg(wofuer));
        QDeadlineTimer frist(kMalMs);
        int farben = 0;
        bool schwarz = true;
        do {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(VD_SCHIRMFOTO_EXE),
                { datei, QString::number(f.ort.x()), QString::number(f.ort.y()),
                    QString::number(f.ort.width()), QString::number(f.ort.height()) });
            ASSERT_TRUE(p.waitForFinished(10000)) << "vd_schirmfoto endet nicht";
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            const QImage bild(datei);
            ASSERT_FALSE(bild.isNull()) << datei.toStdString();
            QSet<QRgb> gesehen;
            schwarz = true;
            for (int y = 0; y < bild.height(); ++y)
                for (int x = 0; x < bild.width(); ++x) {
                    const QRgb c = bild.pixel(x, y) & 0xFFFFFF;
                    gesehen.insert(c);
                    schwarz = schwarz && c == 0;
                }
            farben = int(gesehen.size());
        } while ((farben <= 1 || schwarz) && !frist.hasExpired());
        if (const QString kopie = qEnvironmentVariable("VD_BILDER_ORDNER"); !kopie.isEmpty()) {
            QDir().mkpath(kopie);
            QFile::remove(kopie + "/" + QFileInfo(datei).fileName());
            QFile::copy(datei, kopie + "/" + QFileInfo(datei).fileName());
        }
        befund << QStringLiteral("%1 \"%2\" %3x%4: %5 Farben")
                      .arg(wofuer, f.titel)
                      .arg(f.ort.width())
                      .arg(f.ort.height())
                      .arg(farben);
        EXPECT_GT(farben, 1) << "\"" << f.titel.toStdString()
                             << "\" zeigt nur eine Farbe: " << datei.toStdString();
        EXPECT_FALSE(schwarz) << "\"" << f.titel.toStdString() << "\" ist schwarz: " << datei.toStdString();
        for (const QString& t : tellarix.texte(f.id))
            EXPECT_FALSE(englischerQtText(t))
                << "\"" << f.titel.toStdString() << "\" zeigt Qts englischen Text \"" << t.toStdString()
                << "\": " << datei.toStdString();
    }

    // The caption the X server holds for the window (what a window manager's title bar and a
    // task list show), read back through the server.
    QString xTitel(const Fenster& f)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programm("xdotool"), { "getwindowname", QString::number(f.id) });
        if (!p.waitForFinished(10000))
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The program (tellarix, or another one of its start) started on the installation as till 1
    // with the window protocol on, and the cashier logged in with 1111. A failure is the test's.
    void anmelden(const QString& programm = QStringLiteral(VD_TELLARIX_EXE))
    {
        env.insert("VENDARO_FENSTERPROTOKOLL", "1");
        tellarix.starte(
            env, { dir.path() + "/local/", dir.path() + "/netz/", dir.path() + "/ordavia/", "1" }, programm);
        const Fenster anmeldung = warteGemalt("Anmeldung", 0, kStartMs);
        if (HasFailure())
            return;
        tippe(anmeldung, zeichen("1111") << "Return");
        warteWeg(anmeldung);
    }
    // anmelden(), then the main window with the till screen open in it: that window. A
    // failure is the test's.
    Fenster anmeldenBisKasse()
    {
        anmelden();
        if (HasFailure())
            return Fenster {};
        const Fenster haupt = warteGemalt("Hauptmenü - Kasse 1", 0);
        if (HasFailure())
            return haupt;
        EXPECT_TRUE(
            tellarix.warte([&] { return tellarix.knopf(haupt.id, "btTotal").has_value(); }, kSchrittMs))
            << "der Kassenbildschirm öffnet nicht; offen: " << tellarix.fensterListe().toStdString() << "\n"
            << tellarix.stderrText().toStdString();
        return haupt;
    }

    // One line of article 10001 from the quantity field of the till screen.
    void verkaufeZeile(const Fenster& haupt)
    {
        tippe(haupt, QStringList { "Return" } + zeichen("10001") + QStringList { "Return", "Return" });
    }
};

TEST_F(FensterAufX, EveryWindowOfASalePaintsOnTheScreen)
{
    env.insert("VENDARO_FENSTERPROTOKOLL", "1");
    tellarix.starte(env, { dir.path() + "/local/", dir.path() + "/netz/", dir.path() + "/ordavia/", "1" });

    // Login, and the message box of a wrong password.
    const Fenster anmeldung = warteGemalt("Anmeldung", 0, kStartMs);
    ASSERT_FALSE(HasFailure());
    pruefeBild(anmeldung, "anmeldung");
    int ab = tellarix.ereignis();
    tippe(anmeldung, zeichen("9999") << "Return");
    const Fenster fehler = warteGemalt("Anmeldungsfehler", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(fehler, "meldung_anmeldung");
    tippe(fehler, { "Return" });
    warteWeg(fehler);
    tippe(anmeldung, zeichen("1111") << "Return");
    warteWeg(anmeldung);

    // The main window with the till screen.
    const Fenster haupt = warteGemalt("Hauptmenü - Kasse 1", 0);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(tellarix.warte([&] { return tellarix.knopf(haupt.id, "btTotal").has_value(); }, kSchrittMs))
        << "der Kassenbildschirm öffnet nicht\n"
        << tellarix.stderrText().toStdString();
    pruefeBild(haupt, "kasse");
    EXPECT_EQ(xTitel(haupt).toStdString(), "Hauptmenü - Kasse 1");

    // First receipt: the payment window, a message box over it, paid in cash.
    verkaufeZeile(haupt);
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "btTotal"));
    const Fenster zahlung = warteGemalt("Zahlungsvorgang", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(zahlung, "zahlung");
    ab = tellarix.ereignis();
    tippe(zahlung, { "Return" }); // no amount: "Sie müssen einen Zahlbetrag eingeben!"
    const Fenster hinweis = warteGemalt("Vendaro", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(hinweis, "meldung_zahlung");
    tippe(hinweis, { "Return" });
    warteWeg(hinweis);
    tippe(zahlung, zeichen("500") << "Return");
    warteWeg(zahlung);
    pruefeBild(haupt, "kasse_nach_bon");

    // Second receipt: the payment window again, paid with a voucher worth more than the total,
    // so that the change dialog asks for the change tender.
    verkaufeZeile(haupt);
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "btTotal"));
    const Fenster zahlung2 = warteGemalt("Zahlungsvorgang", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(zahlung2, "zahlung_zweiter_bon");
    tippe(zahlung2, zeichen("500"));
    ab = tellarix.ereignis();
    klicke(warteKnopf(zahlung2, "btGut"));
    const Fenster rueckgabe = warteGemalt("Rückgabe - Zahlungsart auswählen", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(rueckgabe, "rueckgabe");
    klicke(warteKnopf(rueckgabe, "paBar"));
    warteWeg(zahlung2);

    // Third receipt: its line cancelled through "Storno" (the first entry marked), then posted
    // at a total of 0.
    verkaufeZeile(haupt);
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Storno"));
    const Fenster wahl = warteGemalt("Positionen wählen", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(wahl, "positionen_waehlen");
    tippe(wahl, { "Down", "space" });
    pruefeBild(wahl, "positionen_waehlen_markiert");
    klicke(warteKnopf(wahl, "Button1"));
    warteWeg(wahl);
    pruefeBild(haupt, "kasse_nach_storno");
    klicke(warteKnopf(haupt, "btTotal"));

    // "Bon Storno" of the newest receipt: the number dialog, the question, the storno posted.
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Bon_Storno"));
    const Fenster nummer
        = warteGemalt("Wählen Sie bitte die Belegnummer des zu stornierenden Belegs aus.", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(nummer, "bon_storno");
    ab = tellarix.ereignis();
    klicke(warteKnopf(nummer, "btStorno"));
    const Fenster frage = warteGemalt("Bon-Storno", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(frage, "frage_bon_storno");
    tippe(frage, { "Return" });
    warteWeg(frage);
    warteWeg(nummer);
    pruefeBild(haupt, "kasse_nach_bon_storno");

    // The cash balance from the till menu; any key closes it.
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Kassenbestand"));
    const Fenster bestand = warteGemalt("Kassenbestand", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(bestand, "kassenbestand");
    tippe(bestand, { "Escape" });
    warteWeg(bestand);

    // The payout from the till menu; Escape closes it without posting.
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Bar-Ausgabe"));
    const Fenster ausgabe = warteGemalt("Barausgabe", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(ausgabe, "barausgabe");
    tippe(ausgabe, { "Escape" });
    warteWeg(ausgabe);

    // The cash correction from the menu's "Korrektur" entry for cash, with a transfer chosen
    // so that the target group and the amount block show.
    klicke(warteKnopf(haupt, "cgKopf:Korrektur"));
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Bar"));
    const Fenster korrektur = warteGemalt("Kassenkorrektur", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(korrektur, "kassenkorrektur");
    klicke(warteKnopf(korrektur, "rbUmbuchung"));
    klicke(warteKnopf(korrektur, "rbZiel1"));
    warteKnopf(korrektur, "btBarKorr");
    ASSERT_FALSE(HasFailure());
    pruefeBild(korrektur, "kassenkorrektur_umbuchung");
    tippe(korrektur, { "Escape" });
    warteWeg(korrektur);

    // A transfer of 5,00 cash into cheques, so that the slip correction has a slip to show.
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Bar"));
    const Fenster umbuchung = warteGemalt("Kassenkorrektur", ab);
    ASSERT_FALSE(HasFailure());
    klicke(warteKnopf(umbuchung, "rbUmbuchung"));
    klicke(warteKnopf(umbuchung, "rbZiel0"));
    const Knopf korrigieren = warteKnopf(umbuchung, "btBarKorr");
    ASSERT_FALSE(HasFailure());
    tippe(umbuchung, zeichen("5"));
    klicke(korrigieren);
    warteWeg(umbuchung);

    // The slip correction from the menu's "Korrektur" entry for cheques, with that slip.
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Scheck"));
    const Fenster belege = warteGemalt("Korrektur des Scheck-Bestands", ab);
    ASSERT_FALSE(HasFailure());
    warteKnopf(belege, "btUmbInBar");
    pruefeBild(belege, "belegkorrektur");
    tippe(belege, { "Escape" });
    warteWeg(belege);

    // The goods-group buttons over the till screen; "Abbruch" closes them.
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "btGru"));
    const Fenster gruppen = warteGemalt("Warengruppen-Auswahl", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(gruppen, "warengruppen");
    klicke(warteKnopf(gruppen, "btAbbruch"));
    warteWeg(gruppen);

    // The closing checklist from the till's menu; after it the till closes.
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Kassenabschluß"));
    const Fenster liste = warteGemalt("Kassenabschluß", ab);
    ASSERT_FALSE(HasFailure());
    warteKnopf(liste, "btAb");
    pruefeBild(liste, "kassenabschluss");
    // "Abschließen" opens the closing dialog; left with Escape, the checklist closes too.
    ab = tellarix.ereignis();
    klicke(warteKnopf(liste, "btAb"));
    const Fenster sollIst = warteGemalt("Vergleich zwischen Soll- und Istbestand", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(sollIst, "soll_ist");
    tippe(sollIst, { "Escape" });
    warteWeg(sollIst);
    warteWeg(liste);
    EXPECT_TRUE(tellarix.warte([&] { return !tellarix.knopf(haupt.id, "btTotal").has_value(); }, kSchrittMs))
        << "der Kassenbildschirm schließt nach der Liste nicht";
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

// The lookup windows and the payment of invoices and delivery notes (network mode, where the
// till offers them): the article lookup from the till's button, the customer lookup from the
// menu, the invoice payment with the archive's lookup and the delivery-note payment with its
// lookup.
TEST_F(FensterAufX, TheLookupsAndThePaymentDialogsPaint)
{
    {
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("\n[features]\nnetwork=true\n");
    }
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());

    pruefeBild(haupt, "kasse_im_netz");
    tippe(haupt, { "Shift_L" }); // the input focus to the main window before the first click
    int ab = tellarix.ereignis();
    // A click while the till is still finishing its opening may go unanswered: a few tries.
    for (int versuch = 0; versuch < 3 && !tellarix.gemalt("Artikelauswahl", ab); ++versuch) {
        klicke(warteKnopf(haupt, "btArtikel"));
        tellarix.warte([&] { return tellarix.gemalt("Artikelauswahl", ab).has_value(); }, 3000);
    }
    const Fenster artikel = warteGemalt("Artikelauswahl", ab);
    ASSERT_FALSE(HasFailure());
    tippe(artikel, zeichen("1001"));
    pruefeBild(artikel, "artikelauswahl");
    tippe(artikel, { "Escape" });
    warteWeg(artikel);

    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Kundenauswahl"));
    const Fenster kunden = warteGemalt("Kundenauswahl", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(kunden, "kundenauswahl");
    tippe(kunden, { "Escape" });
    warteWeg(kunden);

    klicke(warteKnopf(haupt, "cgKopf:Kassierart"));
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Rechnung_Bezahlen"));
    const Fenster rechnung = warteGemalt("Rechungen bezahlen", ab);
    ASSERT_FALSE(HasFailure());
    tippe(rechnung, zeichen("24001") << "Return");
    pruefeBild(rechnung, "rechnung_bezahlen");
    ab = tellarix.ereignis();
    klicke(warteKnopf(rechnung, "btRechWaehl"));
    const Fenster ablage = warteGemalt("Ablage Rechungen/Gutschriften - Auswahl", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(ablage, "ablage_auswahl");
    tippe(ablage, { "Escape" });
    warteWeg(ablage);
    tippe(rechnung, { "Escape" });
    warteWeg(rechnung);

    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Lieferschein_bezahlen"));
    const Fenster lieferschein = warteGemalt("Lieferschein bezahlen", ab);
    ASSERT_FALSE(HasFailure());
    ab = tellarix.ereignis();
    klicke(warteKnopf(lieferschein, "btRechWaehl"));
    const Fenster lifUeb = warteGemalt("Lieferschein / Auswahl", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(lifUeb, "lieferschein_auswahl");
    tippe(lifUeb, { "Return" });
    warteWeg(lifUeb);
    pruefeBild(lieferschein, "lieferschein_bezahlen");
    tippe(lieferschein, { "Escape" });
    warteWeg(lieferschein);
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

// With the on-screen keyboard switched on (KVARDAT numeingabe) the article and customer lookups
// show it under their search fields; a click on its keys types into the search field and the
// grid follows.
TEST_F(FensterAufX, TheLookupsOnScreenKeyboardPaintsAndTypes)
{
    {
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("\n[features]\nnetwork=true\n");
    }
    for (const QString& ordner : { dir.path() + "/local/" }) {
        xb::Table k;
        k.setDatabaseName(ordner);
        k.setTableName("KVARDAT.DBF");
        k.open();
        k.first();
        k.edit();
        k.setBool("NUMEINGABE", true);
        k.post();
        k.close();
    }
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "kasse_tastatur"); // painted: the window takes the input focus
    tippe(haupt, { "Shift_L" });
    int ab = tellarix.ereignis();
    for (int versuch = 0; versuch < 3 && !tellarix.gemalt("Artikelauswahl", ab); ++versuch) {
        klicke(warteKnopf(haupt, "btArtikel"));
        tellarix.warte([&] { return tellarix.gemalt("Artikelauswahl", ab).has_value(); }, 3000);
    }
    const Fenster artikel = warteGemalt("Artikelauswahl", ab);
    ASSERT_FALSE(HasFailure());
    for (const char* t : { "tkTaste1", "tkTaste0", "tkTaste0", "tkTaste0", "tkTaste7" })
        klicke(warteKnopf(artikel, t));
    pruefeBild(artikel, "artikelauswahl_tastatur");
    tippe(artikel, { "Escape" });
    warteWeg(artikel);

    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Kundenauswahl"));
    const Fenster kunden = warteGemalt("Kundenauswahl", ab);
    ASSERT_FALSE(HasFailure());
    tippe(kunden, { "Right" }); // to the name field
    for (const char* t : { "tkTasteW", "tkTasteE", "tkTasteI" })
        klicke(warteKnopf(kunden, t));
    pruefeBild(kunden, "kundenauswahl_tastatur");
    tippe(kunden, { "Escape" });
    warteWeg(kunden);
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

// The financial report from the main menu once the till screen is closed, on A4: the report
// window while it runs and the preview of the template over it; Escape closes the preview and
// with it the report window.
TEST_F(FensterAufX, TheFinancialReportAndItsPreviewPaint)
{
    {
        xb::Table kv;
        kv.setDatabaseName(dir.path() + "/local/");
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        kv.edit();
        kv.setBool("FIBUCRLF", true); // "Alle Berichte auf DinA4 drucken"
        kv.post();
        kv.close();
    }
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());

    // The open till offers its own menu entries beside those of the cash office.
    for (const char* k : { "cgKnopf:Retour-Taste", "cgKnopf:Bon_Storno", "cgKnopf:Beenden" })
        warteKnopf(haupt, QString::fromUtf8(k));
    pruefeBild(haupt, "kasse_vor_bericht");
    // Escape in the empty quantity field closes the till screen; the main menu offers the
    // reports.
    tippe(haupt, { "Escape" });
    klicke(warteKnopf(haupt, "cgKopf:Berichte"));
    const int ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Finanz"));
    const Fenster bericht = warteGemalt("Bericht drucken", ab);
    ASSERT_FALSE(HasFailure());
    const Fenster vorschau = warteGemalt("Vorschau", ab);
    ASSERT_FALSE(HasFailure());
    // The preview takes the whole screen and lies over the report window; it is looked at
    // first, then moved below the report window (without a window manager nothing moves it
    // back), so that the report window shows itself whole.
    pruefeBild(vorschau, "finanzbericht_vorschau");
    EXPECT_GE(vorschau.ort.height(), haupt.ort.height()) << "die Vorschau füllt den Schirm nicht";
    xdotool({ "windowmove", "--sync", QString::number(vorschau.id), "0",
        QString::number(bericht.ort.bottom() + 1) });
    pruefeBild(bericht, "bericht_drucken");
    tippe(vorschau, { "Escape" });
    warteWeg(vorschau);
    warteWeg(bericht);
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

// The archive selection of "Berichte-Ablage" with its closings grid (the demo has no closing
// yet, so the question whether to search the archive folder comes and is answered "Nein"),
// left with Escape; then the day's sell-off list in its preview.
TEST_F(FensterAufX, TheArchiveSelectionAndTheSellOffListPaint)
{
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "kasse_vor_ablage");
    tippe(haupt, { "Escape" });
    klicke(warteKnopf(haupt, "cgKopf:Berichte-Ablage"));
    pruefeBild(haupt, "berichte_ablage_menue");
    int ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Abverkauf"));
    const Fenster auswahl = warteGemalt("Selektion der Ablagedaten für den aktuellen Bericht", ab);
    ASSERT_FALSE(HasFailure());
    const Knopf nachdrucken = warteKnopf(auswahl, "Button1");
    warteKnopf(auswahl, "btStart");
    ASSERT_FALSE(HasFailure());
    pruefeBild(auswahl, "ablage_auswahl");
    ab = tellarix.ereignis();
    klicke(nachdrucken);
    const Fenster frage = warteGemalt("Abfrage", ab);
    ASSERT_FALSE(HasFailure());
    klicke(warteKnopf(frage, "btNein"));
    warteWeg(frage);
    pruefeBild(auswahl, "ablage_auswahl_abschluesse");
    tippe(auswahl, { "Escape" });
    warteWeg(auswahl);

    // The archive's entries folded away (both categories have an "Abverkauf"), those of
    // "Berichte" unfolded.
    klicke(warteKnopf(haupt, "cgKopf:Berichte-Ablage"));
    EXPECT_TRUE(tellarix.warte(
        [&] { return !tellarix.knopf(haupt.id, "cgKnopf:Schubladen").has_value(); }, kSchrittMs));
    klicke(warteKnopf(haupt, "cgKopf:Berichte"));
    warteKnopf(haupt, "cgKnopf:Schublade");
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Abverkauf"));
    const Fenster vorschau = warteGemalt("Vorschau", ab);
    ASSERT_FALSE(HasFailure()) << tellarix.stderrText().toStdString();
    pruefeBild(vorschau, "abverkauf_vorschau");
    tippe(vorschau, { "Escape" });
    warteWeg(vorschau);
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

// The goods-group report and the journal from the main menu on A4: each one's preview of the
// template paints; Escape closes it and with it the report window.
TEST_F(FensterAufX, TheGoodsGroupAndJournalPreviewsPaint)
{
    {
        xb::Table kv;
        kv.setDatabaseName(dir.path() + "/local/");
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        kv.edit();
        kv.setBool("FIBUCRLF", true); // "Alle Berichte auf DinA4 drucken"
        kv.post();
        kv.close();
    }
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "kasse_vor_berichten");
    tippe(haupt, { "Escape" });
    klicke(warteKnopf(haupt, "cgKopf:Berichte"));
    for (const char* bericht : { "Warengruppen", "Journal" }) {
        SCOPED_TRACE(bericht);
        const int ab = tellarix.ereignis();
        klicke(warteKnopf(haupt, QStringLiteral("cgKnopf:") + bericht));
        const Fenster vorschau = warteGemalt("Vorschau", ab);
        ASSERT_FALSE(HasFailure());
        pruefeBild(vorschau, QByteArray(bericht).toLower().append("_vorschau").constData());
        tippe(vorschau, { "Escape" });
        warteWeg(vorschau);
    }
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

// The closing dialog and its question window, opened over the till screen (the program opens
// the dialog as soon as the till is open): 1,00 counted against a book cash of 0,00 asks the
// question, "Nein" closes both without a closing.
TEST_F(FensterAufX, TheClosingDialogAndItsQuestionPaint)
{
    anmelden(QStringLiteral(VD_ABSCHLUSSFENSTER_EXE));
    ASSERT_FALSE(HasFailure());

    const Fenster sollist = warteGemalt("Vergleich zwischen Soll- und Istbestand", 0);
    ASSERT_FALSE(HasFailure());
    const Knopf abschluss = warteKnopf(sollist, "btAbschluss");
    ASSERT_FALSE(HasFailure());
    pruefeBild(sollist, "sollist");
    tippe(sollist, zeichen("1"));
    const int ab = tellarix.ereignis();
    klicke(abschluss);
    const Fenster frage = warteGemalt("Abfrage", ab);
    ASSERT_FALSE(HasFailure());
    const Knopf nein = warteKnopf(frage, "btNein");
    warteKnopf(frage, "btJa");
    ASSERT_FALSE(HasFailure());
    pruefeBild(frage, "abfrage");
    klicke(nein);
    warteWeg(frage);
    warteWeg(sollist);
}

} // namespace

namespace {

// A card payment against the simulated terminal (tests/fakes/terminal) on loopback TCP: the
// payment window while it waits for the terminal, its red panel showing, then paid.
// The EC tenders among the money records of the journals below the folder.
int kartenEinnahmen(const QString& ordner)
{
    int n = 0;
    QDirIterator it(ordner, { "GELDEA_*.DBF", "GELDEA_*.dbf" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo g(it.next());
        xb::Table geld;
        geld.setDatabaseName(g.absolutePath() + "/");
        geld.setTableName(g.fileName());
        geld.open();
        for (geld.first(); !geld.eof() && !geld.isEmpty(); geld.next())
            if (geld.asString("ART").trimmed() == "Einnahme" && geld.asString("KENNZ").trimmed() == "Scheck"
                && geld.asNumber("BETRAG") > 0)
                ++n;
        geld.close();
    }
    return n;
}

TEST_F(FensterAufX, TheCardPaymentWaitPaints)
{
    const int vorher = kartenEinnahmen(dir.path());
    QProcess terminal;
    const QString log = dir.file("terminal.log");
    terminal.start("/usr/bin/python3",
        { QStringLiteral(VD_ZVT_TERMINAL), "--tcp", "0", "--szenario", "langsam", "--verzug", "1500", "--log",
            log });
    ASSERT_TRUE(terminal.waitForStarted(20000));
    QDeadlineTimer frist(30000);
    while (!terminal.canReadLine() && !frist.hasExpired())
        terminal.waitForReadyRead(200);
    const QString zeile = QString::fromLatin1(terminal.readLine()).trimmed();
    ASSERT_TRUE(zeile.startsWith("PORT")) << zeile.toStdString();
    {
        QFile ecp(dir.path() + "/local/ini.ecp");
        ASSERT_TRUE(ecp.open(QIODevice::WriteOnly));
        ecp.write(("127.0.0.1:" + zeile.mid(5) + "\r\n").toLatin1());
    }
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "kasse_mit_terminal");
    verkaufeZeile(haupt);
    const int ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "btTotal"));
    const Fenster zahlung = warteGemalt("Zahlungsvorgang", ab);
    ASSERT_FALSE(HasFailure());
    klicke(warteKnopf(zahlung, "btSetGeld"));
    klicke(warteKnopf(zahlung, "btEc"));
    // The terminal answers after a few intermediate states: meanwhile the window shows the wait.
    ASSERT_TRUE(tellarix.warte(
        [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("< 06 01 07 04");
        },
        kSchrittMs));
    pruefeBild(zahlung, "zahlung_ec_terminal");
    warteWeg(zahlung);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("< 06 00 06 ** ** ** 00 09 78")) << text.toStdString();
    EXPECT_GE(text.count("< 80 00 00"), 2) << text.toStdString();
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
    // The sale is posted as paid by card: the day's money records hold its EC tender (read once
    // the program has let go of its tables).
    tellarix.beende();
    EXPECT_EQ(kartenEinnahmen(dir.path()), vorher + 1);
    terminal.terminate();
    terminal.waitForFinished(5000);
}

// The settings dialog from the main menu once the till screen is closed: its first page, and the
// hardware page with the card terminal's password, which shows only dots and lands in the
// settings file when the dialog closes.
TEST_F(FensterAufX, TheSettingsDialogAndItsMaskedTerminalPasswordPaint)
{
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "kasse_vor_einstellungen");
    tippe(haupt, { "Escape" });
    klicke(warteKnopf(haupt, "cgKopf:Optionen"));
    const int ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Einstellungen"));
    const Fenster einst = warteGemalt("Einstellungen", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(einst, "einstellungen");
    // The whole dialog, its OK button included, lies on the 1280 x 1024 screen.
    EXPECT_GE(einst.ort.left(), 0);
    EXPECT_LE(einst.ort.right(), 1279) << einst.ort.width() << " wide at " << einst.ort.x();
    EXPECT_LE(einst.ort.bottom(), 1023);
    // From an entry of the header and footer page, Ctrl+Tab leads round to the hardware page.
    klicke(warteKnopf(einst, "edKOZ1"));
    tippe(einst, { "ctrl+Tab", "ctrl+Tab", "ctrl+Tab" });
    const Knopf passwort = warteKnopf(einst, "edTerminalPasswort");
    ASSERT_FALSE(HasFailure());
    klicke(passwort);
    tippe(einst, QStringList { "ctrl+a" } + zeichen("246802"));
    pruefeBild(einst, "einstellungen_hardware_passwort");
    tippe(einst, { "Escape" });
    warteWeg(einst);
    QFile ini(dir.file("vendaro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[devices]\nterminal_password=\"246802\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[folders]\ntemp=")) << text.toStdString();
    EXPECT_FALSE(tellarix.stderrText().contains("246802"));
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

} // namespace

namespace {

// The DSFinV-K export from the main menu's "Optionen" once the till screen is closed: the
// dialog, its progress panel while the export waits for the service, the box of its cancel.
TEST_F(FensterAufX, TheExportDialogAndItsProgressPaint)
{
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "kasse_vor_export");
    // Escape in the empty quantity field closes the till screen; the main menu offers the export.
    tippe(haupt, { "Escape" });
    klicke(warteKnopf(haupt, "cgKopf:Optionen"));
    int ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:DSFinV-K_Export"));
    const Fenster export_ = warteGemalt("DSfinV-K Export", ab);
    ASSERT_FALSE(HasFailure());
    const Knopf ok = warteKnopf(export_, "BitBtn1");
    ASSERT_FALSE(HasFailure());
    pruefeBild(export_, "dsfinvk_export");
    // The first day has the focus; Enter leads to the last day.
    tippe(export_, zeichen("01112023") << "Return");
    tippe(export_, zeichen("30112023"));
    klicke(ok);
    // The panel with its cancel button lies over the dialog while the export waits.
    const Knopf abbruch = warteKnopf(export_, "btAbbruch");
    ASSERT_FALSE(HasFailure());
    pruefeBild(export_, "dsfinvk_export_laeuft");
    ab = tellarix.ereignis();
    klicke(abbruch);
    const Fenster box = warteGemalt("Kasse", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(box, "dsfinvk_export_abgebrochen");
    tippe(box, { "Return" });
    warteWeg(box);
    tippe(export_, { "Escape" });
    warteWeg(export_);
    EXPECT_EQ(fake->anzahlAnfragen("PUT", "/exports/"), 1);
    EXPECT_EQ(fake->anzahlAnfragen("GET", "/download"), 0);
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

// tellboot's window "Datenbanken werden aktualisiert..." while it prepares the demo
// installation; then it starts a stand-in tellarix of its folder, which writes down its
// command line.
TEST_F(FensterAufX, TheStartersWindowPaintsWhileItPrepares)
{
    env.insert("VENDARO_FENSTERPROTOKOLL", "1");
    const QString prog = dir.file("prog");
    QDir().mkpath(prog);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VD_TELLBOOT_EXE), prog + "/tellboot"));
    const QString aufruf = dir.file("aufruf.txt");
    {
        QFile f(prog + "/tellarix");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$@\" > " + aufruf.toUtf8() + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    tellarix.starte(env, { dir.path() + "/local/", dir.path() + "/netz/", dir.path() + "/ordavia/", "1" },
        prog + "/tellboot");
    const Fenster f = warteGemalt("Datenbanken werden aktualisiert...", 0, kStartMs);
    ASSERT_FALSE(HasFailure());
    pruefeBild(f, "tellboot");
    EXPECT_TRUE(tellarix.warte([&] { return QFile::exists(aufruf); }, kSchrittMs));
    EXPECT_TRUE(tellarix.warte([] { return false; }, kSchrittMs) || !tellarix.laeuft())
        << "tellboot endet nicht";
}

// Update's window, its question and its progress window, driven through to the end.
TEST_F(FensterAufX, TheUpdateWindowsPaint)
{
    env.insert("VENDARO_FENSTERPROTOKOLL", "1");
    const QString paket = dir.file("paket");
    const QString ziel = dir.file("ziel");
    QDir().mkpath(paket);
    QDir().mkpath(ziel + "/lokal");
    QDir().mkpath(ziel + "/daten");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VD_UPDATE_EXE), paket + "/Update"));
    for (const char* n : { "tellarix", "tellboot", "matrans.dbf" }) {
        QFile f(paket + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(n);
    }
    {
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(("\n[aliases]\nkaslokal=" + ziel + "/lokal\nkasnetz=" + ziel + "/daten\n").toUtf8());
    }
    tellarix.starte(env, {}, paket + "/Update");
    const Fenster haupt = warteGemalt("Update-Routine     Vendaro für Windows", 0, kStartMs);
    ASSERT_FALSE(HasFailure());
    const Knopf start = warteKnopf(haupt, "btStart");
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "update");
    int ab = tellarix.ereignis();
    klicke(start);
    const Fenster frage = warteGemalt("Update von Ordalis für Windows", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(frage, "update_frage");
    ab = tellarix.ereignis();
    tippe(frage, { "Return" });
    const Fenster fort = warteGemalt("Fortschritt des Programmupdates", ab);
    ASSERT_FALSE(HasFailure());
    const Knopf schliessen = warteKnopf(fort, "btSchliessen");
    ASSERT_FALSE(HasFailure());
    pruefeBild(fort, "update_fortschritt");
    klicke(schliessen);
    EXPECT_TRUE(tellarix.warte([] { return false; }, kSchrittMs) || !tellarix.laeuft())
        << "Update endet nicht";
    EXPECT_FALSE(tellarix.laeuft());
    EXPECT_TRUE(QFile::exists(ziel + "/lokal/tellarix"));
    EXPECT_TRUE(QFile::exists(ziel + "/daten/tellboot"));
    EXPECT_TRUE(QFile::exists(ziel + "/tellboot"));
}

} // namespace

namespace {

// The mode FILAB: the branch closing's window alone, without a login, its run over the demo's
// branch folder (three days of the mandants Nord and Sued, and a file of another name: its log
// shown) and the box at the end; the program ends when the window is closed.
TEST_F(FensterAufX, TheBranchClosingWindowAndItsRunPaint)
{
    QFile ini(dir.file("vendaro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\n[features]\nnetwork=true\norder_link=true\nstock=true\n[filab]\n"
              "mandant1=Nord, nord, kassenbuch/nord, 1600\nmandant2=Sued, sued, kassenbuch/sued, 1610\n");
    ini.close();
    QString fehler;
    ASSERT_TRUE(demo::SchreibeFibuDemo(dir.path(), false, &fehler)) << fehler.toStdString();
    ASSERT_TRUE(demo::SchreibeFilialDemo(dir.path(), &fehler)) << fehler.toStdString();
    const QString filialen = dir.file("filialen");
    ASSERT_EQ(QDir(filialen).entryList({ "POS_*.dbf" }, QDir::Files).size(), 3);
    QFile falsch(filialen + "/POS_falsch.DBF");
    ASSERT_TRUE(falsch.open(QIODevice::WriteOnly));
    falsch.close();
    env.insert("VENDARO_FENSTERPROTOKOLL", "1");
    tellarix.starte(env,
        { dir.path() + "/local/", dir.path() + "/netz/", dir.path() + "/ordavia/", "FILAB", "", "", "",
            filialen + "/" });
    const Fenster filab = warteGemalt("Kassenabschluss - Filialen", 0, kStartMs);
    ASSERT_FALSE(HasFailure());
    const Knopf start = warteKnopf(filab, "Button1");
    ASSERT_FALSE(HasFailure());
    pruefeBild(filab, "filialabschluss");
    const int ab = tellarix.ereignis();
    klicke(start);
    std::optional<Fenster> box;
    ASSERT_TRUE(tellarix.warte(
        [&] { return (box = tellarix.gemaltAusser("Kassenabschluss - Filialen", ab, filab.id)).has_value(); },
        kSchrittMs))
        << "die Meldung am Ende erscheint nicht; offen: " << tellarix.fensterListe().toStdString() << "\n"
        << tellarix.stderrText().toStdString();
    pruefeBild(*box, "filialabschluss_fertig");
    tippe(*box, { "Return" });
    warteWeg(*box);
    const std::optional<Fenster> nachher = tellarix.gemalt("Kassenabschluss - Filialen", 0);
    ASSERT_TRUE(nachher.has_value());
    pruefeBild(*nachher, "filialabschluss_protokoll");
    // The three days are posted and gone; the file of another name stays.
    EXPECT_EQ(QDir(filialen).entryList(QDir::Files).join(' ').toStdString(), "POS_falsch.DBF");
    tippe(*nachher, { "Escape" });
    EXPECT_TRUE(tellarix.warte([&] { return !tellarix.laeuft(); }, kSchrittMs))
        << "das Programm endet nach dem Filialabschluss nicht";
}

// An unknown barcode at the till: the new-article entry over the till screen and the pick list
// of its goods-group field; then, with the till closed, the program information and the
// template designer with its preview.
TEST_F(FensterAufX, TheNewArticleEntryThePickListTheInformationAndTheDesignerPaint)
{
    {
        // A barcode whose article is gone: the till offers to create the article.
        xb::Table bc;
        bc.setDatabaseName(dir.path() + "/local/");
        bc.setTableName("ARTBC.DBF");
        bc.setTagDefs(
            { xb::TagDef { "ARNR", "ARNR", {}, false }, xb::TagDef { "BCODE", "BARCODE", {}, false } });
        bc.open();
        bc.append();
        bc.setString("ARNR", "WEG");
        bc.setString("BARCODE", "4099999000017");
        bc.post();
        bc.close();
    }
    const Fenster haupt = anmeldenBisKasse();
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "kasse_vor_neuem_artikel");

    int ab = tellarix.ereignis();
    tippe(haupt, QStringList { "Return" } + zeichen("4099999000017") + QStringList { "Return" });
    const Fenster zuordnen = warteGemalt("Artikelsuche", ab);
    ASSERT_FALSE(HasFailure());
    ab = tellarix.ereignis();
    tippe(zuordnen, { "Escape" }); // No: not to an existing article
    const Fenster erfassen = warteGemalt("Artikelsuche", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(erfassen, "frage_artikel_erfassen");
    tippe(erfassen, { "Return" }); // Yes: create it
    warteWeg(erfassen);
    const Knopf gru = warteKnopf(haupt, "edGRU");
    ASSERT_FALSE(HasFailure());
    warteKnopf(haupt, "btAbbruch");
    pruefeBild(haupt, "artikel_neu_erfassen");

    ab = tellarix.ereignis();
    const QPoint m = gru.ort.center();
    xdotool({ "mousemove", QString::number(m.x()), QString::number(m.y()), "click", "--repeat", "2", "1" });
    const Fenster liste = warteGemalt("InfoAnzeige", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(liste, "auswahlliste_warengruppen");
    tippe(liste, { "Escape" });
    warteWeg(liste);
    klicke(warteKnopf(haupt, "btAbbruch"));
    EXPECT_TRUE(tellarix.warte([&] { return !tellarix.knopf(haupt.id, "edGRU").has_value(); }, kSchrittMs))
        << "die Erfassung schließt nicht";

    // The article field has the focus again: Escape there clears the line, Escape in the empty
    // quantity field closes the till; the main menu's options.
    tippe(haupt, { "Escape" });
    tippe(haupt, { "Escape" });
    klicke(warteKnopf(haupt, "cgKopf:Optionen"));
    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Info"));
    const Fenster info = warteGemalt("Info", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(info, "info");
    tippe(info, { "Return" });
    warteWeg(info);

    ab = tellarix.ereignis();
    klicke(warteKnopf(haupt, "cgKnopf:Formulare/Berichte"));
    const Fenster designer = warteGemalt("Formulargenerator", ab);
    ASSERT_FALSE(HasFailure());
    const Knopf vorschauKnopf = warteKnopf(designer, "btVorschau");
    ASSERT_FALSE(HasFailure());
    pruefeBild(designer, "formulargenerator");
    ab = tellarix.ereignis();
    klicke(vorschauKnopf);
    const Fenster vorschau = warteGemalt("Vorschau", ab);
    ASSERT_FALSE(HasFailure());
    pruefeBild(vorschau, "formulargenerator_vorschau");
    tippe(vorschau, { "Escape" });
    warteWeg(vorschau);
    klicke(warteKnopf(designer, "btSchliessen"));
    warteWeg(designer);
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

} // namespace

namespace {

// The till's windows on screens of other sizes and with a window manager (openbox) as a
// cashier meets them: each lies wholly on the screen, shows no English text of Qt's, and the
// caption the X server holds names the till. On the way: the focus after the article lookup
// is in the price field and a price typed there replaces what it shows; the customer box with
// an umlaut name; the F5 pick list placed beside the field it fills, not over the price; the
// closing checklist; the main menu; the preview with its "Schließen" button and the print
// dialog opened from it.
struct SchirmFall {
    const char* name;
    const char* schirm;
    bool fensterverwalter;
};

class FensterAufXSchirm : public FensterAufX, public ::testing::WithParamInterface<SchirmFall> {
protected:
    QString schirm() const override { return QString::fromLatin1(GetParam().schirm); }
    bool mitFensterverwalter() const override { return GetParam().fensterverwalter; }

    QRect schirmRechteck() const
    {
        const QStringList t = schirm().split(QLatin1Char('x'));
        return QRect(0, 0, t.value(0).toInt(), t.value(1).toInt());
    }
    // The window lies wholly on the screen.
    void aufDemSchirm(const Fenster& f)
    {
        EXPECT_TRUE(schirmRechteck().contains(f.ort))
            << "\"" << f.titel.toStdString() << "\" liegt bei " << f.ort.x() << "," << f.ort.y() << " "
            << f.ort.width() << "x" << f.ort.height() << " nicht ganz auf dem Schirm "
            << schirm().toStdString();
    }
    // A button a cashier clicks: it must be within its window and on the screen.
    Knopf erreichbar(const Fenster& f, const QString& name)
    {
        const Knopf k = warteKnopf(f, name);
        EXPECT_TRUE(schirmRechteck().contains(k.ort.center()) && f.ort.contains(k.ort.center()))
            << name.toStdString() << " in \"" << f.titel.toStdString() << "\" bei " << k.ort.x() << ","
            << k.ort.y() << " ist nicht zu erreichen";
        return k;
    }
    bool warteFokus(const Fenster& f, const QString& name)
    {
        return tellarix.warte(
            [&] { return tellarix.fokus().first == f.id && tellarix.fokus().second == name; }, kSchrittMs);
    }
};

TEST_P(FensterAufXSchirm, TheTillsWindowsLieOnTheScreenAndLeadTheCashier)
{
    {
        // A barcode whose article is gone: the till offers to create the article (the pick list).
        xb::Table bc;
        bc.setDatabaseName(dir.path() + "/local/");
        bc.setTableName("ARTBC.DBF");
        bc.setTagDefs(
            { xb::TagDef { "ARNR", "ARNR", {}, false }, xb::TagDef { "BCODE", "BARCODE", {}, false } });
        bc.open();
        bc.append();
        bc.setString("ARNR", "WEG");
        bc.setString("BARCODE", "4099999000017");
        bc.post();
        bc.close();
        xb::Table kv;
        kv.setDatabaseName(dir.path() + "/local/");
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        kv.edit();
        kv.setBool("FIBUCRLF", true); // "Alle Berichte auf DinA4 drucken": the reports' preview
        kv.post();
        kv.close();
    }
    env.insert("VENDARO_FENSTERPROTOKOLL", "1");
    tellarix.starte(env, { dir.path() + "/local/", dir.path() + "/netz/", dir.path() + "/ordavia/", "1" });
    const Fenster anmeldung = warteGemalt("Anmeldung", 0, kStartMs);
    ASSERT_FALSE(HasFailure());
    aufDemSchirm(anmeldung);
    pruefeBild(anmeldung, "anmeldung");
    tippe(anmeldung, zeichen("1111") << "Return");
    warteWeg(anmeldung);
    const Fenster haupt = warteGemalt("Hauptmenü - Kasse 1", 0);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(tellarix.warte([&] { return tellarix.knopf(haupt.id, "btTotal").has_value(); }, kSchrittMs))
        << tellarix.stderrText().toStdString();
    EXPECT_EQ(xTitel(haupt).toStdString(), "Hauptmenü - Kasse 1");
    aufDemSchirm(haupt);
    pruefeBild(haupt, "kasse");

    // The article lookup: the article chosen there, the price field has the focus and what is
    // typed into it replaces the price shown.
    tippe(haupt, { "Shift_L" });
    int ab = tellarix.ereignis();
    for (int versuch = 0; versuch < 3 && !tellarix.gemalt("Artikelauswahl", ab); ++versuch) {
        klicke(erreichbar(haupt, "btArtikel"));
        tellarix.warte([&] { return tellarix.gemalt("Artikelauswahl", ab).has_value(); }, 3000);
    }
    const Fenster artikel = warteGemalt("Artikelauswahl", ab);
    ASSERT_FALSE(HasFailure());
    aufDemSchirm(artikel);
    tippe(artikel, zeichen("10005"));
    pruefeBild(artikel, "artikelauswahl");
    tippe(artikel, { "Return" });
    warteWeg(artikel);
    EXPECT_TRUE(warteFokus(haupt, "EditVk"))
        << "nach der Artikelauswahl hat " << tellarix.fokus().second.toStdString() << " den Fokus";
    tippe(haupt, zeichen("12,50") << "Return");
    EXPECT_TRUE(tellarix.warte([&] { return tellarix.texte(haupt.id).contains("12,50"); }, kSchrittMs))
        << "die Summe zeigt nicht 12,50: " << tellarix.texte(haupt.id).join(" | ").toStdString();
    pruefeBild(haupt, "kasse_preis_getippt");

    // The payment window, paid in cash.
    ab = tellarix.ereignis();
    klicke(erreichbar(haupt, "btTotal"));
    const Fenster zahlung = warteGemalt("Zahlungsvorgang", ab);
    ASSERT_FALSE(HasFailure());
    aufDemSchirm(zahlung);
    pruefeBild(zahlung, "zahlung");
    klicke(erreichbar(zahlung, "btSetGeld"));
    klicke(erreichbar(zahlung, "btBar"));
    warteWeg(zahlung);

    // A customer by number in the article field: the customer box names her, umlaut included.
    ASSERT_TRUE(warteFokus(haupt, "EditMenge")) << tellarix.fokus().second.toStdString();
    tippe(haupt, QStringList { "Return" } + zeichen("103") + QStringList { "Return" });
    EXPECT_TRUE(tellarix.warte([&] { return tellarix.texte(haupt.id).contains("Cem Özdemir"); }, kSchrittMs))
        << tellarix.texte(haupt.id).join(" | ").toStdString();
    pruefeBild(haupt, "kasse_kunde");

    // The unknown barcode: the new-article entry and the pick list of its goods-group field.
    ab = tellarix.ereignis();
    ASSERT_TRUE(warteFokus(haupt, "EditMenge")) << tellarix.fokus().second.toStdString();
    tippe(haupt, QStringList { "Return" } + zeichen("4099999000017") + QStringList { "Return" });
    const Fenster zuordnen = warteGemalt("Artikelsuche", ab);
    ASSERT_FALSE(HasFailure());
    ab = tellarix.ereignis();
    tippe(zuordnen, { "Escape" });
    const Fenster erfassen = warteGemalt("Artikelsuche", ab);
    ASSERT_FALSE(HasFailure());
    tippe(erfassen, { "Return" });
    warteWeg(erfassen);
    const Knopf gru = erreichbar(haupt, "edGRU");
    const Knopf bvk = erreichbar(haupt, "edBVK");
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "artikel_neu_erfassen");
    ab = tellarix.ereignis();
    const QPoint m = gru.ort.center();
    xdotool({ "mousemove", QString::number(m.x()), QString::number(m.y()), "click", "--repeat", "2", "1" });
    const Fenster liste = warteGemalt("InfoAnzeige", ab);
    ASSERT_FALSE(HasFailure());
    aufDemSchirm(liste);
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    EXPECT_FALSE(liste.ort.intersects(gru.ort))
        << "die Auswahlliste " << text(liste.ort) << " liegt über ihrem Feld " << text(gru.ort);
    EXPECT_FALSE(liste.ort.intersects(bvk.ort))
        << "die Auswahlliste " << text(liste.ort) << " liegt über dem Verkaufspreis " << text(bvk.ort);
    pruefeBild(liste, "auswahlliste");
    pruefeBild(Fenster { haupt.id, schirmRechteck(), haupt.titel }, "schirm_mit_auswahlliste");
    tippe(liste, { "Escape" });
    warteWeg(liste);
    klicke(erreichbar(haupt, "btAbbruch"));
    EXPECT_TRUE(tellarix.warte([&] { return !tellarix.knopf(haupt.id, "edGRU").has_value(); }, kSchrittMs));

    // The closing checklist and its comparison dialog; left with Escape, the till closes.
    ab = tellarix.ereignis();
    klicke(erreichbar(haupt, "cgKnopf:Kassenabschluß"));
    const Fenster checkliste = warteGemalt("Kassenabschluß", ab);
    ASSERT_FALSE(HasFailure());
    const Knopf abschliessen = erreichbar(checkliste, "btAb");
    ASSERT_FALSE(HasFailure());
    aufDemSchirm(checkliste);
    pruefeBild(checkliste, "kassenabschluss");
    ab = tellarix.ereignis();
    klicke(abschliessen);
    const Fenster sollIst = warteGemalt("Vergleich zwischen Soll- und Istbestand", ab);
    ASSERT_FALSE(HasFailure());
    aufDemSchirm(sollIst);
    pruefeBild(sollIst, "soll_ist");
    tippe(sollIst, { "Escape" });
    warteWeg(sollIst);
    warteWeg(checkliste);
    ASSERT_TRUE(tellarix.warte([&] { return !tellarix.knopf(haupt.id, "btTotal").has_value(); }, kSchrittMs))
        << "der Kassenbildschirm schließt nach der Liste nicht";

    // The main menu, its reports unfolded; a report's preview, the print dialog from it, and
    // the preview's own "Schließen".
    klicke(erreichbar(haupt, "cgKopf:Berichte"));
    erreichbar(haupt, "cgKnopf:Warengruppen");
    ASSERT_FALSE(HasFailure());
    pruefeBild(haupt, "hauptmenue");
    ab = tellarix.ereignis();
    klicke(erreichbar(haupt, "cgKnopf:Warengruppen"));
    const Fenster vorschau = warteGemalt("Vorschau", ab);
    ASSERT_FALSE(HasFailure());
    const Knopf schliessen = erreichbar(vorschau, "btSchliessen");
    const Knopf drucken = erreichbar(vorschau, "btDrucken");
    ASSERT_FALSE(HasFailure());
    aufDemSchirm(vorschau);
    pruefeBild(vorschau, "vorschau");
    ab = tellarix.ereignis();
    klicke(drucken);
    const Fenster druck = warteGemalt("Drucken", ab);
    ASSERT_FALSE(HasFailure()) << "der Druckdialog heißt nicht \"Drucken\"";
    aufDemSchirm(druck);
    pruefeBild(druck, "druckdialog");
    EXPECT_TRUE(tellarix.texte(druck.id).contains("Abbrechen"))
        << tellarix.texte(druck.id).join(" | ").toStdString();
    tippe(druck, { "Escape" });
    warteWeg(druck);
    klicke(schliessen);
    warteWeg(vorschau);
    EXPECT_TRUE(tellarix.laeuft()) << tellarix.stderrText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Schirme, FensterAufXSchirm,
    ::testing::Values(SchirmFall { "Schmal800x600", "800x600x24", false },
        SchirmFall { "Openbox1280x1024", "1280x1024x24", true },
        SchirmFall { "OpenboxSchmal800x600", "800x600x24", true }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Two tills on one screen without a window manager (the demo's two tills), each given its half
// of the screen (window/area): neither hides the other, and each caption names its till.
TEST_F(FensterAufX, TwoTillsOnOneScreenEachTakeTheirOwnPart)
{
    // The demo's second till (local2/, till number 2, a TSE client of its own) on the network
    // folder of the first, as scripts/demo --zwei-kassen runs them, with a settings file of its own.
    QString fehler;
    ASSERT_TRUE(demo::SchreibeZweiteKasse(dir.path(), &fehler)) << fehler.toStdString();
    {
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("\n[features]\nnetwork=true\norder_link=true\nstock=true\n");
    }
    QFile::copy(dir.file("vendaro.ini"), dir.file("vendaro2.ini"));
    // The second till's DSFinV-K archive table, as its starter lays it out.
    const QString archiv1 = dir.file("netz/1/ablage/DSFV_AB/"), archiv2 = dir.file("netz/2/ablage/DSFV_AB/");
    QDir().mkpath(archiv2);
    for (const QString& n : QDir(archiv1).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(archiv1 + n, archiv2 + n)) << n.toStdString();
    for (const auto& [datei, bereich] :
        { std::pair { "vendaro.ini", "0, 0, 1280, 512" }, { "vendaro2.ini", "0, 512, 1280, 512" } }) {
        QFile ini(dir.file(datei));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QByteArray("\n[window]\narea=\"") + bereich + "\"\n");
    }
    env.insert("VENDARO_FENSTERPROTOKOLL", "1");
    QProcessEnvironment env2 = env;
    env2.insert("VENDARO_CONFIG", dir.file("vendaro2.ini"));
    Tellarix tellarix2;

    struct Kasse {
        Tellarix& programm;
        QString titel;
        Fenster haupt;
    } kassen[] = { { tellarix, "Hauptmenü - Kasse 1", {} }, { tellarix2, "Hauptmenü - Kasse 2", {} } };
    for (Kasse& k : kassen) {
        // One after the other: the second till starts once the first is open.
        if (&k.programm == &tellarix)
            tellarix.starte(
                env, { dir.path() + "/local/", dir.path() + "/netz/", dir.path() + "/ordavia/", "1" });
        else
            tellarix2.starte(
                env2, { dir.path() + "/local2/", dir.path() + "/netz/", dir.path() + "/ordavia/", "2" });
        std::optional<Fenster> anmeldung;
        ASSERT_TRUE(k.programm.warte(
            [&] { return (anmeldung = k.programm.gemalt("Anmeldung")).has_value(); }, kStartMs))
            << k.titel.toStdString() << ": " << k.programm.stderrText().toStdString();
        tippe(*anmeldung, zeichen("1111") << "Return");
        std::optional<Fenster> haupt;
        ASSERT_TRUE(k.programm.warte(
            [&] {
                haupt = k.programm.gemalt(k.titel);
                return haupt && k.programm.knopf(haupt->id, "btTotal").has_value();
            },
            kSchrittMs))
            << k.titel.toStdString()
            << " öffnet die Kasse nicht: " << k.programm.fensterListe().toStdString();
        k.haupt = *haupt;
        EXPECT_EQ(xTitel(k.haupt), k.titel);
    }
    EXPECT_EQ(kassen[0].haupt.ort, QRect(0, 0, 1280, 512));
    EXPECT_EQ(kassen[1].haupt.ort, QRect(0, 512, 1280, 512));
    EXPECT_FALSE(kassen[0].haupt.ort.intersects(kassen[1].haupt.ort));
    for (const Kasse& k : kassen)
        pruefeBild(k.haupt, "zwei_kassen_eine");
    pruefeBild(Fenster { kassen[0].haupt.id, QRect(0, 0, 1280, 1024), "Bildschirm" }, "zwei_kassen");
    EXPECT_TRUE(tellarix.laeuft() && tellarix2.laeuft());
}

} // namespace
