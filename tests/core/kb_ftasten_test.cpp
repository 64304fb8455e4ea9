// The F-key bar of the main window: one key, a window's whole set, its set brought back and
// cleared, and what the key routines do with F2, F3 and F5 after it.
#include "core/kb_ftasten.h"
#include "core/kb_hau.h"
#include "core/kb_tasten.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace core;

namespace {

// A main window built from start parameters that name the temporary folder twice; codes and hints
// are the arrays the key functions fill, with entry n-1 belonging to key Fn.
class FTastenLeisteTest : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<Tfokbhau> hau;
    FTastenTexte codes, hints;

    void SetUp() override
    {
        hau = std::make_unique<Tfokbhau>(
            StartParameters::fromArguments({ dir.path() + "/", dir.path() + "/" }));
        // Key handling is switched on before each test.
        SetzTastenAktiv(true);
    }
    bool an(int n) const { return FTastenKnopf(n)->isEnabled(); }
};

TEST_F(FTastenLeisteTest, EveryKeyIsOffAtStartAndTheBarIsHidden)
{
    // F1 to F10 each have a button, start disabled and show their default image fN_fN, for example
    // f2_f2 for F2.
    for (int n = 1; n <= 10; ++n) {
        ASSERT_NE(FTastenKnopf(n), nullptr) << n;
        EXPECT_FALSE(an(n)) << n;
        EXPECT_EQ(FTastenBild(n), QStringLiteral("f%1_f%1").arg(n));
    }
    EXPECT_FALSE(FTastenLeiste(*hau)->isVisible());
}

TEST_F(FTastenLeisteTest, OneKeyOnOffAndNil)
{
    struct Fall {
        const char* name;
        QString code, hint;
        bool an;
        QString tip, gespeichert, bild;
    };
    // Each row gives the code and hint passed for F2, then the expected enabled state, tooltip,
    // stored code and image. An empty code turns the key off and restores f2_f2; NIL leaves the
    // key as it was and ignores the new hint.
    const Fall faelle[] = {
        { "on", "f2_neu", "Neu", true, "Neu", "f2_neu", "f2_neu" },
        { "off", "", "Neu", false, "", "", "f2_f2" },
        { "nil keeps the key", "NIL", "anders", true, "Neu", "f2_neu", "f2_neu" },
    };
    // The cases run in order: "off" follows "on", "nil" follows an "on" set again.
    for (const Fall& f : faelle) {
        // The previous row turned F2 off, so for the NIL row the key is set on again first.
        if (f.code == "NIL")
            SetzFTaste(FTastenKnopf(2), "f2_neu", "Neu", hints, codes);
        SetzFTaste(FTastenKnopf(2), f.code, f.hint, hints, codes);
        EXPECT_EQ(an(2), f.an) << f.name;
        EXPECT_EQ(FTastenKnopf(2)->toolTip(), f.tip) << f.name;
        EXPECT_EQ(codes[1], f.gespeichert) << f.name;
        // A hint is stored only while the key ends up enabled; a disabled key leaves an empty
        // hint.
        EXPECT_EQ(hints[1], f.an ? f.tip : QString()) << f.name;
        EXPECT_EQ(FTastenBild(2), f.bild) << f.name;
    }
    // Any other button has index 0: the arrays keep entry 0 and nothing else changes.
    SetzFTaste(FTastenKnopf(1), "x", "y", hints, codes);
    EXPECT_EQ(codes[0], "");
}

TEST_F(FTastenLeisteTest, TheSetIgnoresTheFirstPairAndNilLeavesTheKey)
{
    // The first pair of a set belongs to F1 and is ignored, so F1 stays off and codes[0] stays
    // empty.
    SetzFTasten({ { { "f1", "eins" }, { "f2_neu", "zwei" }, { "f3_del", "drei" } } }, codes, hints);
    EXPECT_FALSE(an(1));
    EXPECT_TRUE(an(2));
    EXPECT_TRUE(an(3));
    EXPECT_EQ(codes[0], "");
    // F1 "NIL" and an empty F2: F2 goes off; F3 "NIL" stays on.
    SetzFTasten({ { { "NIL", "" }, { "", "" }, { "NIL", "" } } }, codes, hints);
    EXPECT_FALSE(an(2));
    EXPECT_TRUE(an(3));
    EXPECT_EQ(codes[1], "");
    EXPECT_EQ(codes[2], "f3_del");
}

TEST_F(FTastenLeisteTest, AWindowBringsItsSetBackAfterAnotherOne)
{
    SetzFTasten(
        { { {}, { "f2_neu", "Neu" }, {}, {}, {}, {}, {}, { "f8_save", "Schließen" } } }, codes, hints);
    // A second window's set replaces the bar's keys; SetzFTastenArray with the first window's
    // arrays then brings back F2 and F8 and turns F5 off again.
    FTastenTexte andereCodes, andereHints;
    SetzFTasten({ { {}, {}, {}, {}, { "f5_info", "Auswahl" } } }, andereCodes, andereHints);
    EXPECT_FALSE(an(2));
    EXPECT_TRUE(an(5));
    SetzFTastenArray(codes, hints);
    EXPECT_TRUE(an(2));
    EXPECT_FALSE(an(5));
    EXPECT_TRUE(an(8));
    EXPECT_EQ(FTastenKnopf(8)->toolTip(), "Schließen");
    EXPECT_EQ(codes[7], "f8_save");
    // Clearing turns F2 to F10 off and empties every stored code.
    LoescheFTasten(codes, hints);
    for (int n = 2; n <= 10; ++n)
        EXPECT_FALSE(an(n)) << n;
    for (const QString& c : codes)
        EXPECT_TRUE(c.isEmpty());
}

TEST_F(FTastenLeisteTest, AfterClearingTheKeyRoutinesPassF2F3AndF5On)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    new QVBoxLayout(&form);
    form.layout()->addWidget(edit);
    SetzFTasten({ { {}, { "f2_neu", "" }, { "f3_del", "" }, {}, { "f5_info", "" } } }, codes, hints);
    // While F2, F3 and F5 carry codes, DlgTastenSteuer takes these keys: it returns true and sets
    // the key to 0.
    for (int key : { Qt::Key_F2, Qt::Key_F3, Qt::Key_F5 }) {
        int k = key;
        EXPECT_TRUE(DlgTastenSteuer(&form, edit, k, Qt::NoModifier, true, nullptr, false)) << key;
        EXPECT_EQ(k, 0);
    }
    LoescheFTasten(codes, hints);
    for (int key : { Qt::Key_F2, Qt::Key_F3, Qt::Key_F5 }) {
        int k = key;
        // Once the keys are cleared the routine returns false and leaves the key unchanged for the
        // form to handle.
        EXPECT_FALSE(DlgTastenSteuer(&form, edit, k, Qt::NoModifier, true, nullptr, false)) << key;
        EXPECT_EQ(k, key);
    }
}

TEST_F(FTastenLeisteTest, WithoutMainWindowOnlyTheArraysChange)
{
    // Without a main window FTastenKnopf returns null, yet the arrays are still filled; NIL still
    // stores an empty code for F3.
    hau.reset();
    SetzFTasten({ { {}, { "f2_neu", "Neu" }, { "NIL", "x" } } }, codes, hints);
    EXPECT_EQ(codes[1], "f2_neu");
    EXPECT_EQ(hints[1], "Neu");
    EXPECT_EQ(codes[2], "");
    EXPECT_EQ(FTastenKnopf(2), nullptr);
}

} // namespace
