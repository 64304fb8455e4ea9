/*
 * Checks how StartParameters takes program arguments by position into a fixed set of twelve values
 * and exposes the first four under names. The parameterised test feeds argument lists of different
 * lengths and compares every position against an expected twelve-entry list built by twelve().
 */
#include "core/start_parameters.h"
#include "system/program.h"

#include <QApplication>
#include <QMdiArea>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct ParamCase {
    const char* name;
    QStringList arguments;
    QStringList expected; // all twelve
};

// Lets Google Test print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ParamCase& c, std::ostream* os)
{
    *os << c.name;
}

class Parameters : public testing::TestWithParam<ParamCase> { };

TEST_P(Parameters, TwelveByPositionMissingOnesEmpty)
{
    const ParamCase& c = GetParam();
    const core::StartParameters p = core::StartParameters::fromArguments(c.arguments);
    // Guards the case list itself: each expected list must hold exactly kCount entries before
    // positions are compared.
    ASSERT_EQ(c.expected.size(), core::StartParameters::kCount);
    // at() counts positions from 1, hence n - 1 into the expected list.
    for (int n = 1; n <= core::StartParameters::kCount; ++n)
        EXPECT_EQ(p.at(n), c.expected.at(n - 1)) << "parameter " << n;
}

// Pads the given leading values with empty strings up to twelve; .mid(0, n) on the result yields
// shorter argument lists.
QStringList twelve(std::initializer_list<const char*> first)
{
    QStringList out;
    for (const char* s : first)
        out << QString::fromUtf8(s);
    while (out.size() < 12)
        out << QString();
    return out;
}

// Missing positions read as empty, empty arguments keep their slot, and a thirteenth argument is
// dropped.
INSTANTIATE_TEST_SUITE_P(Cases, Parameters,
    testing::Values(ParamCase { "None", {}, twelve({}) },
        ParamCase { "FoldersAndTill", twelve({ "/srv/lokal/", "/srv/netz/", "/srv/ordavia/", "1" }).mid(0, 4),
            twelve({ "/srv/lokal/", "/srv/netz/", "/srv/ordavia/", "1" }) },
        ParamCase { "EmptyOnesKeepTheirPlace", twelve({ "/l/", "", "", "FILAB" }).mid(0, 5),
            twelve({ "/l/", "", "", "FILAB" }) },
        ParamCase { "AllTwelve",
            twelve({ "a", "b", "c", "ZENTRAL", "3", "UMSAB", "OP", "N", "ML", "Englisch", "N", "x" }),
            twelve({ "a", "b", "c", "ZENTRAL", "3", "UMSAB", "OP", "N", "ML", "Englisch", "N", "x" }) },
        ParamCase { "BeyondTwelveNotKept",
            twelve({ "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l" })
                << QStringLiteral("dreizehn"),
            twelve({ "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l" }) }),
    [](const testing::TestParamInfo<ParamCase>& i) { return std::string(i.param.name); });

TEST(Parameters, NamedOnesAreTheFirstFour)
{
    // localFolder, networkFolder, ordaviaFolder and tillNumber read positions one to four in that
    // order.
    const auto p = core::StartParameters::fromArguments(
        { QStringLiteral("/l/"), QStringLiteral("/n/"), QStringLiteral("/o/"), QStringLiteral("7") });
    EXPECT_EQ(p.localFolder(), QStringLiteral("/l/"));
    EXPECT_EQ(p.networkFolder(), QStringLiteral("/n/"));
    EXPECT_EQ(p.ordaviaFolder(), QStringLiteral("/o/"));
    EXPECT_EQ(p.tillNumber(), QStringLiteral("7"));
}

} // namespace
