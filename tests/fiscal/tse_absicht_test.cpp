// The record of TSE starts on the disk: a power cut at any of its writes leaves the record
// before or after the change, whole, and once a change returns it survives a power cut.
#include "fiscal/tse_absicht.h"
#include "support/schreib_punkte.h"
#include "support/temp_dir.h"
#include "xbase/file_io.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using fiscal::TseAbsicht;
using fiscal::TseAbsichten;

// Thrown from the write hook to abort the change in the middle of its writes, like a power cut; it
// is caught only by the try block below, so it unwinds straight out of TseAbsichten.
struct Schnitt { };

// Every entry shares the same TSS, client and type, so entries differ only by transaction id and
// receipt number.
TseAbsicht Eintrag(const char* tx, qint64 beleg)
{
    return TseAbsicht { QString::fromLatin1(tx), QStringLiteral("tss-1"), QStringLiteral("kasse-1"), beleg,
        QStringLiteral("RECEIPT") };
}

// Keeps the order of the list, so the comparisons below also check that the order of the entries
// is kept.
QStringList Ids(const QList<TseAbsicht>& l)
{
    QStringList ids;
    for (const TseAbsicht& a : l)
        ids << a.cTx;
    return ids;
}

TEST(TseAbsichtDatei, APowerCutAtAnyWriteLeavesTheRecordBeforeOrAfterAndAfterTheReturnAfter)
{
    struct Fall {
        const char* name;
        QStringList vorher; // the entries the record holds before
        std::function<bool(TseAbsichten&)> aendern;
        QStringList nachher;
    };
    const Fall faelle[] = {
        { "the first entry", {}, [](TseAbsichten& a) { return a.Eintragen(Eintrag("tx-a", 1)); },
            { "tx-a" } },
        { "a second entry", { "tx-a" }, [](TseAbsichten& a) { return a.Eintragen(Eintrag("tx-b", 2)); },
            { "tx-a", "tx-b" } },
        { "an entry removed", { "tx-a", "tx-b" }, [](TseAbsichten& a) { return a.Austragen("tx-a"); },
            { "tx-b" } },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        bool geschnitten = true;
        // nach picks which write is cut, starting at 1, and the loop runs until a run finishes
        // without a cut. If a change makes three writes, for example, runs 1 to 3 are cut and run
        // 4 returns, so each write point is cut once.
        for (int nach = 1; geschnitten; ++nach) {
            SCOPED_TRACE(nach);
            vdtest::TempDir dir;
            {
                // The prior record is written in its own scope before the hook is installed, so it
                // is already durable and no cut can reach it.
                TseAbsichten vor;
                vor.SetzOrdner(dir.path());
                qint64 beleg = 1;
                for (const QString& tx : fall.vorher)
                    ASSERT_TRUE(vor.Eintragen(Eintrag(tx.toLatin1().constData(), beleg++)));
            }
            xb::io::PowerLossFileSystem strom;
            vdtest::SchreibPunkte punkte(vdtest::kJedeAenderung, &strom);
            int aufrufe = 0;
            // Counts the write points; at the nach-th one it drops everything not yet durable and
            // throws, as a power cut at that moment would.
            punkte.nachher = [&](const vdtest::Schreibvorgang&) {
                if (++aufrufe == nach) {
                    strom.restoreDurableState();
                    throw Schnitt {};
                }
            };
            punkte.Einsetzen();
            // This is reset on every run and set again only by the catch, which ends the loop once
            // a run returns normally.
            geschnitten = false;
            try {
                TseAbsichten a;
                a.SetzOrdner(dir.path());
                EXPECT_TRUE(fall.aendern(a));
            } catch (const Schnitt&) {
                geschnitten = true;
            }
            if (!geschnitten)
                strom.restoreDurableState(); // a power cut right after the return
            // Removes the power-loss file system before the record is read back.
            xb::io::setFileSystem(nullptr);

            TseAbsichten danach;
            danach.SetzOrdner(dir.path());
            QString fehler;
            // A torn or half-written file would show up here as a read error, so the error text
            // must stay empty in every run.
            const QStringList ids = Ids(danach.Liste(&fehler));
            EXPECT_TRUE(fehler.isEmpty()) << fehler.toStdString();
            if (geschnitten) {
                // After a cut, either the whole state before or the whole state after is accepted,
                // and nothing in between.
                EXPECT_TRUE(ids == fall.vorher || ids == fall.nachher) << ids.join(',').toStdString();
            } else {
                EXPECT_EQ(ids, fall.nachher) << "the change returned: it is durable";
            }
            const QString pfad = danach.Pfad();
            // Hidden files are listed too, so a leftover temporary file is seen. Only the record
            // file and its durable temporary may exist in the folder.
            for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
                EXPECT_TRUE(n == QLatin1String(fiscal::kAbsichtDatei)
                    || dir.file(n) == xb::io::durableTemporaryName(pfad))
                    << n.toStdString();
            // Once the change has returned, its temporary must already be gone.
            if (!geschnitten) {
                EXPECT_FALSE(QFile::exists(xb::io::durableTemporaryName(pfad)));
            }
        }
    }
}

} // namespace
