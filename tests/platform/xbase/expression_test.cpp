/*
 * Tests of the xBase expression engine over a fixed sixteen-field layout. Covered are: the values
 * expressions give on records, the xBase rules of comparison, which compile errors are refused and
 * with what message, nesting limits, reads of short or empty records, sameInputs, order by an
 * installed collation table, and quoteLiteral round trips. Records are built by makeRecord from
 * name and value pairs and read through view. For Evaluate the today function is fixed, so DATE()
 * is stable, and evaluate gets record number 42.
 */
#include "xbase/codepage.h"
#include "xbase/collation.h"
#include "xbase/dbf_header.h"
#include "xbase/error.h"
#include "xbase/expression.h"

#include <gtest/gtest.h>

#include <QVariant>
#include <algorithm>
#include <ostream>
#include <string>

namespace {

using xb::ErrorKind;
using xb::Expression;
using xb::Value;
using xb::XBaseError;
using Type = Value::Type;

xb::FieldList layout()
{
    xb::FieldList f = {
        xb::field("ARNR", 'C', 10),
        xb::field("TYPE", 'N', 3),
        xb::field("KZN", 'N', 4),
        xb::field("KZC", 'C', 40),
        xb::field("BUDAT", 'D', 8),
        xb::field("OK", 'L', 1),
        xb::field("BETRAG", 'N', 10, 2),
        xb::field("SORT", 'C', 8),
        xb::field("KST", 'C', 6),
        xb::field("KENNZ", 'C', 5),
        xb::field("BELEGNR", 'N', 6),
        xb::field("DATUM", 'D', 8),
        xb::field("WENUM", 'N', 8),
        xb::field("CODE", 'N', 10),
        xb::field("VAR", 'C', 4),
        xb::field("NOTIZ", 'M', 10),
    };
    // layoutFields fills each field's offset. recordLength and the expression engine rely on these
    // offsets.
    xb::layoutFields(f, QStringLiteral("test"));
    return f;
}

const xb::FieldList& fields()
{
    // The static is laid out once on first use and shared by every test.
    static const xb::FieldList f = layout();
    return f;
}

int recordLength()
{
    const auto& last = fields().back();
    // The record ends where the last field in the list ends.
    return last.offset + last.width;
}

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

struct Set {
    const char* field;
    QVariant value; // QString, double/int, QDate or bool
};

// A record of the test layout: blanks, then the given fields encoded as the engine stores them.
std::string makeRecord(const std::vector<Set>& sets, bool deleted = false)
{
    std::string rec(std::size_t(recordLength()), ' ');
    xb::blankRecord(rec.data(), recordLength());
    if (deleted)
        rec[0] = '*';
    for (const auto& s : sets) {
        const auto it = std::find_if(fields().begin(), fields().end(),
            [&](const xb::FieldDef& f) { return f.name == QLatin1String(s.field); });
        EXPECT_NE(it, fields().end()) << s.field;
        // Only N, D and L get their own encoders. C and the memo field M both go to encodeText, so
        // an unset NOTIZ stays blank.
        switch (it->type) {
        case 'N':
            xb::encodeNumber(rec.data(), *it, s.value.toDouble());
            break;
        case 'D':
            xb::encodeDate(rec.data(), *it, s.value.toDate());
            break;
        case 'L':
            xb::encodeLogical(rec.data(), *it, s.value.toBool());
            break;
        default:
            // Text is stored as CP1252 bytes, the same form txt gives expected values.
            xb::encodeText(rec.data(), *it, xb::toCp1252(s.value.toString()));
            break;
        }
    }
    return rec;
}

xb::RecordView view(const std::string& rec)
{
    // The record's size goes into the view, which is how the engine knows where the record ends.
    return xb::RecordView { &fields(), rec.data(), int(rec.size()) };
}

Value txt(const char* utf8)
{
    // Expected texts are compared as CP1252 bytes, so UTF-8 literals with umlauts match what the
    // record stores.
    return Value::fromText(xb::toCp1252(u8(utf8)));
}
Value num(double n)
{
    return Value::fromNumber(n);
}
Value day(int y, int m, int d)
{
    return Value::fromDate(QDate(y, m, d));
}
Value noDay()
{
    return Value::fromDate(QDate());
}
Value yes()
{
    return Value::fromLogical(true);
}
Value no()
{
    return Value::fromLogical(false);
}

std::string show(const Value& v)
{
    switch (v.type) {
    case Type::Char:
        return "text '" + v.text.toStdString() + "'";
    case Type::Number:
        return "number " + std::to_string(v.number);
    case Type::Date:
        return "date " + v.date.toString(Qt::ISODate).toStdString();
    case Type::Logical:
        return v.logical ? "logical .T." : "logical .F.";
    }
    return "?";
}

void expectValue(const Value& got, const Value& want)
{
    // The type is asserted first. A value of another type stops the check, and only the member of
    // the expected type is compared.
    ASSERT_EQ(got.type, want.type) << show(got) << " instead of " << show(want);
    switch (want.type) {
    case Type::Char:
        EXPECT_EQ(got.text, want.text) << show(got) << " instead of " << show(want);
        break;
    case Type::Number:
        // Numbers are compared with EXPECT_DOUBLE_EQ, which allows a difference of a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(got.number, want.number);
        break;
    case Type::Date:
        EXPECT_EQ(got.date, want.date) << show(got) << " instead of " << show(want);
        break;
    case Type::Logical:
        EXPECT_EQ(got.logical, want.logical);
        break;
    }
}

QDate fixedToday()
{
    return QDate(2024, 3, 15);
}

// ---- values of expressions on a record

struct EvalCase {
    const char* name;
    const char* expression;
    std::vector<Set> record;
    Value expected;
    // When set, byte 0 gets '*', so DELETED() reads true.
    bool deleted = false;
};

void PrintTo(const EvalCase& c, std::ostream* os)
{
    *os << c.expression;
}

class Evaluate : public ::testing::TestWithParam<EvalCase> {
protected:
    // DATE() reads the installed today function, fixed here to 15 March 2024.
    void SetUp() override { xb::setTodayFunction(&fixedToday); }
    // nullptr clears the fixed date, so later tests do not see it.
    void TearDown() override { xb::setTodayFunction(nullptr); }
};

TEST_P(Evaluate, GivesTheExpectedValue)
{
    const auto& c = GetParam();
    // The keys are "Nr" and "limit", while cases write :nr, :LIMIT and :nR. The expectations thus
    // require binding names to match without regard to case.
    const xb::Bindings bindings
        = { { QStringLiteral("Nr"), txt("AB12") }, { QStringLiteral("limit"), num(100) } };
    const Expression e = Expression::compile(u8(c.expression), fields(), bindings);
    // The result type is known from compile alone, before any record is read.
    EXPECT_EQ(e.type(), c.expected.type);
    const std::string rec = makeRecord(c.record, c.deleted);
    // 42 is the record number handed to evaluate, so RECNO() + 1 gives 43.
    expectValue(e.evaluate(view(rec), 42), c.expected);
    // For logical results, test must agree with the evaluated value.
    if (c.expected.type == Type::Logical) {
        EXPECT_EQ(e.test(view(rec), 42), c.expected.logical);
    }
}

const QDate kMarch15(2024, 3, 15);

// Worked example, KeyStrStrText: STR(TYPE,3) of 7 is '  7' and STR(KZN,4) of 12 is '  12'. KZC is
// 40 wide, so 'ab' and 38 blanks follow, 47 characters in all. Other cases fix further rules. STR
// without a width gives 10 characters, and a too-wide value gives stars. 2.675 rounds half up to
// 2.68. Division by zero gives 0. Two-digit years 24 and 85 read as 2024 and 1985. Subtracting 15
// days from 15 March 2024 lands on 29 February. REPLICATE stops at 65534 characters.
INSTANTIATE_TEST_SUITE_P(Expression, Evaluate,
    ::testing::Values(
        // index keys
        EvalCase { "KeyStrStrText", "STR(TYPE,3)+STR(KZN,4)+KZC",
            { { "TYPE", 7 }, { "KZN", 12 }, { "KZC", "ab" } },
            txt("  7  12ab                                      ") },
        EvalCase { "KeyUpperUpper", "UPPER(SORT)+UPPER(ARNR)", { { "SORT", u8("müller") }, { "ARNR", "x1" } },
            txt("MÜLLER  X1        ") },
        EvalCase { "KeyDtosUpper", "DTOS(BUDAT)+UPPER(ARNR)", { { "BUDAT", kMarch15 }, { "ARNR", "ab12" } },
            txt("20240315AB12      ") },
        EvalCase { "KeyDtosOfEmptyDate", "DTOS(BUDAT)+UPPER(ARNR)", { { "ARNR", "ab12" } },
            txt("        AB12      ") },
        EvalCase { "KeyStrIsTenWide", "STR(WENUM)", { { "WENUM", 1234 } }, txt("      1234") },
        EvalCase { "KeyStrWidthAndText", "STR(CODE,10)+VAR", { { "CODE", 99 }, { "VAR", "v" } },
            txt("        99v   ") },
        // STR
        EvalCase { "StrRoundsHalfUp", "STR(2.675,5,2)", {}, txt(" 2.68") },
        EvalCase { "StrRoundsNegativeAwayFromZero", "STR(-2.5,3)", {}, txt(" -3") },
        EvalCase { "StrDecimals", "STR(BETRAG,10,2)", { { "BETRAG", 3.5 } }, txt("      3.50") },
        EvalCase { "StrTooWideGivesStars", "STR(12345,3)", {}, txt("***") },
        EvalCase { "StrOfBlankNumberField", "STR(TYPE,3)", {}, txt("  0") },
        // texts
        EvalCase { "FieldNameWithoutCase", "arnr", { { "ARNR", "abc" } }, txt("abc       ") },
        EvalCase { "AliasArrowIgnored", "Kasse->arnr", { { "ARNR", "abc" } }, txt("abc       ") },
        EvalCase { "AliasDotIgnored", "Kasse.ARNR", { { "ARNR", "abc" } }, txt("abc       ") },
        EvalCase { "MemoFieldReadsItsBlockReference", "NOTIZ", {}, txt("          ") },
        EvalCase { "Concatenation", "'a' + \"b\" + [c]", {}, txt("abc") },
        EvalCase { "MinusMovesBlanksToTheEnd", "'ab  ' - 'cd'", {}, txt("abcd  ") },
        EvalCase { "UpperOfUmlauts", "UPPER('straße äöü')", {}, txt("STRAßE ÄÖÜ") },
        EvalCase { "Lower", "LOWER('ÄBC Xy')", {}, txt("äbc xy") },
        EvalCase { "Trim", "TRIM(ARNR) + '|'", { { "ARNR", " ab" } }, txt(" ab|") },
        EvalCase { "Rtrim", "RTRIM(' ab ') + '|'", {}, txt(" ab|") },
        EvalCase { "Ltrim", "LTRIM(' ab ') + '|'", {}, txt("ab |") },
        EvalCase { "Alltrim", "ALLTRIM('  ab  ') + '|'", {}, txt("ab|") },
        EvalCase { "AbbreviatedFunctionName", "ALLT('  ab  ') + SUBS('xyz', 2)", {}, txt("abyz") },
        EvalCase { "Substr", "SUBSTR('abcdef', 2, 3)", {}, txt("bcd") },
        EvalCase { "SubstrToTheEnd", "SUBSTR('abcdef', 4)", {}, txt("def") },
        EvalCase { "SubstrNegativeStartFromTheEnd", "SUBSTR('abcdef', -2)", {}, txt("ef") },
        EvalCase { "SubstrBeyondTheEnd", "SUBSTR('abc', 10, 2)", {}, txt("") },
        EvalCase { "SubstrOfField", "SUBSTR(ARNR, 3, 2)", { { "ARNR", "AB12" } }, txt("12") },
        EvalCase { "Left", "LEFT('abc', 2)", {}, txt("ab") },
        EvalCase { "LeftNegative", "LEFT('abc', -1)", {}, txt("") },
        EvalCase { "Right", "RIGHT('abc', 2)", {}, txt("bc") },
        EvalCase { "RightLongerThanText", "RIGHT('abc', 5)", {}, txt("abc") },
        EvalCase { "Space", "SPACE(3) + '|'", {}, txt("   |") },
        EvalCase { "Replicate", "REPLICATE('ab', 3)", {}, txt("ababab") },
        EvalCase { "ReplicateIsBounded", "LEN(REPLICATE('xy', 1000000))", {}, num(65534) },
        EvalCase { "DtocGerman", "DTOC(BUDAT)", { { "BUDAT", kMarch15 } }, txt("15.03.2024") },
        EvalCase { "DtocOfEmptyDate", "DTOC(BUDAT)", {}, txt("  .  .    ") },
        EvalCase { "IifText", "IIF(TYPE > 5, 'gross', 'klein')", { { "TYPE", 7 } }, txt("gross") },
        EvalCase { "BoundText", ":nr + '-'", {}, txt("AB12-") },
        // numbers
        EvalCase { "Val", "VAL('  12.50')", {}, num(12.5) },
        EvalCase { "ValOfNoNumber", "VAL('abc')", {}, num(0) },
        EvalCase { "ValNegative", "VAL(' -3x')", {}, num(-3) }, EvalCase { "Len", "LEN(ARNR)", {}, num(10) },
        EvalCase { "LenTrimmed", "LEN(TRIM(ARNR))", { { "ARNR", "abc" } }, num(3) },
        EvalCase { "Precedence", "2 + 3 * 4", {}, num(14) },
        EvalCase { "Parentheses", "(2 + 3) * 4", {}, num(20) },
        EvalCase { "Division", "10 / 4", {}, num(2.5) },
        EvalCase { "DivisionByZeroIsZero", "TYPE / KZN", { { "TYPE", 5 } }, num(0) },
        EvalCase { "UnaryMinus", "-TYPE + 1", { { "TYPE", 5 } }, num(-4) },
        EvalCase { "DecimalLiterals", ".5 + 1.25", {}, num(1.75) },
        EvalCase { "FieldArithmetic", "BETRAG * 2 - 0.5", { { "BETRAG", 3.25 } }, num(6) },
        EvalCase { "Recno", "RECNO() + 1", {}, num(43) },
        EvalCase { "DateMinusDate", "BUDAT - CTOD('01.03.2024')", { { "BUDAT", kMarch15 } }, num(14) },
        EvalCase { "IifNumber", "IIF(.F., 1, 2)", {}, num(2) },
        EvalCase { "BoundNumber", ":LIMIT * 2", {}, num(200) },
        // dates
        EvalCase { "DatePlusDays", "BUDAT + 30", { { "BUDAT", kMarch15 } }, day(2024, 4, 14) },
        EvalCase { "DaysPlusDate", "1 + BUDAT", { { "BUDAT", kMarch15 } }, day(2024, 3, 16) },
        EvalCase { "DateMinusDays", "BUDAT - 15", { { "BUDAT", kMarch15 } }, day(2024, 2, 29) },
        EvalCase { "EmptyDatePlusDaysStaysEmpty", "BUDAT + 1", {}, noDay() },
        EvalCase { "Ctod", "CTOD('15.03.2024')", {}, day(2024, 3, 15) },
        EvalCase { "CtodTwoDigitYear", "CTOD('15.03.24')", {}, day(2024, 3, 15) },
        EvalCase { "CtodTwoDigitYearOfLastCentury", "CTOD('01.02.85')", {}, day(1985, 2, 1) },
        EvalCase { "CtodShortDayAndMonth", "CTOD('1.2.1999')", {}, day(1999, 2, 1) },
        EvalCase { "CtodImpossibleDay", "CTOD('31.02.2024')", {}, noDay() },
        EvalCase { "CtodNoDate", "CTOD('2024-03-15')", {}, noDay() },
        EvalCase { "CtodOfField", "CTOD(ARNR)", { { "ARNR", "15.03.2024" } }, day(2024, 3, 15) },
        EvalCase { "Today", "DATE()", {}, day(2024, 3, 15) },
        // logicals
        EvalCase { "LogicalField", "OK", { { "OK", true } }, yes() },
        EvalCase { "Deleted", "DELETED()", {}, yes(), true },
        EvalCase { "NotDeleted", ".not. DELETED()", {}, no(), true },
        EvalCase { "NotDeletedOfLiveRecord", ".not. DELETED()", {}, yes() },
        EvalCase { "BangNot", "!OK", { { "OK", false } }, yes() },
        EvalCase { "WordNot", "NOT OK", { { "OK", true } }, no() },
        EvalCase { "DottedNotWithoutBlank", ".NOT.OK", { { "OK", true } }, no() },
        EvalCase { "DottedAndWithoutBlanks", "OK.AND.TYPE=1", { { "OK", true }, { "TYPE", 1 } }, yes() },
        EvalCase { "WordAnd", "TYPE = 1 AND KZN = 2", { { "TYPE", 1 }, { "KZN", 2 } }, yes() },
        EvalCase { "AndBindsTighterThanOr", ".T. .OR. .F. .AND. .F.", {}, yes() },
        EvalCase { "OrOfParenthesised", "(kst='UMBENT') or (kst='UMBEIN')", { { "KST", "UMBEIN" } }, yes() },
        EvalCase {
            "OrOfParenthesisedNoMatch", "(kst='UMBENT') or (kst='UMBEIX')", { { "KST", "UMBEIN" } }, no() },
        EvalCase { "NumberEqual", "type = 103", { { "TYPE", 103 } }, yes() },
        EvalCase { "NumberRange", "TYPE >= 100 .AND. TYPE < 200", { { "TYPE", 200 } }, no() },
        EvalCase { "EmptyText", "EMPTY(ARNR)", {}, yes() },
        EvalCase { "EmptyNumber", "EMPTY(TYPE)", { { "TYPE", 0 } }, yes() },
        EvalCase { "EmptyDate", "EMPTY(BUDAT)", {}, yes() },
        EvalCase { "EmptyLogical", "EMPTY(OK)", { { "OK", true } }, no() },
        EvalCase { "NotEmptyText", "EMPTY(ARNR)", { { "ARNR", "x" } }, no() },
        EvalCase { "LogicalsEqual", ".T. = OK", { { "OK", true } }, yes() },
        EvalCase { "Contains", "'B1' $ ARNR", { { "ARNR", "AB12" } }, yes() },
        EvalCase { "ContainsNot", "'B2' $ ARNR", { { "ARNR", "AB12" } }, no() },
        EvalCase { "EmptyIsContained", "'' $ ARNR", { { "ARNR", "AB12" } }, yes() },
        EvalCase { "YesAndNoLiterals", ".Y. .AND. .NOT. .N.", {}, yes() },
        EvalCase { "BoundCondition", "ARNR = :nR", { { "ARNR", "AB12" } }, yes() }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- comparisons with xBase semantics

INSTANTIATE_TEST_SUITE_P(XBaseComparison, Evaluate,
    ::testing::Values(
        EvalCase { "EqualIgnoresTheFieldsTrailingBlanks", "KENNZ = 'Bar'", { { "KENNZ", "Bar" } }, yes() },
        EvalCase { "EqualComparesToTheRightsLength", "KENNZ = 'Ba'", { { "KENNZ", "Bar" } }, yes() },
        EvalCase { "EqualToEmptyMatchesAnything", "KENNZ = ''", { { "KENNZ", "Bar" } }, yes() },
        EvalCase { "EqualDiffers", "KENNZ = 'Bax'", { { "KENNZ", "Bar" } }, no() },
        EvalCase { "EqualRightLongerThanLeft", "'Ba' = KENNZ", { { "KENNZ", "Bar" } }, no() },
        EvalCase { "EqualRightLongerThanField", "KENNZ = 'Bar   '", { { "KENNZ", "Bar" } }, no() },
        EvalCase { "ExactEqualSeesTheBlanks", "KENNZ == 'Bar'", { { "KENNZ", "Bar" } }, no() },
        EvalCase { "ExactEqualOfTrimmed", "TRIM(KENNZ) == 'Bar'", { { "KENNZ", "Bar" } }, yes() },
        EvalCase { "ExactEqualToEmpty", "KENNZ == ''", { { "KENNZ", "Bar" } }, no() },
        EvalCase { "NotEqualIsNotOfEqual", "KENNZ <> 'Ba'", { { "KENNZ", "Bar" } }, no() },
        EvalCase { "HashNotEqual", "KENNZ # 'X'", { { "KENNZ", "Bar" } }, yes() },
        EvalCase { "BangEqualNotEqual", "KENNZ != 'Bar'", { { "KENNZ", "Bar" } }, no() },
        EvalCase { "LessOfText", "ARNR < 'B'", { { "ARNR", "AZ" } }, yes() },
        EvalCase { "GreaterEqualOfPrefix", "ARNR >= 'AB'", { { "ARNR", "ABC" } }, yes() },
        EvalCase { "GreaterOfPrefixIsFalse", "ARNR > 'AB'", { { "ARNR", "ABC" } }, no() },
        EvalCase { "ShorterLeftOrdersFirst", "'AB' < 'ABC'", {}, yes() },
        EvalCase { "DateWithGermanText", "(DATUM >= \"01.01.2024\") and (BELEGNR <= 17)",
            { { "DATUM", QDate(2024, 1, 1) }, { "BELEGNR", 17 } }, yes() },
        EvalCase {
            "DateBeforeGermanText", "DATUM >= '01.01.2024'", { { "DATUM", QDate(2023, 12, 31) } }, no() },
        EvalCase { "TextOnTheLeftOfADate", "'31.12.23' < DATUM", { { "DATUM", QDate(2024, 1, 1) } }, yes() },
        EvalCase {
            "DateWithTextField", "DATUM = ARNR", { { "DATUM", kMarch15 }, { "ARNR", "15.3.2024" } }, yes() },
        EvalCase { "EmptyDateEqualsBlankText", "DATUM = '  .  .    '", {}, yes() },
        EvalCase { "EmptyDateEqualsEmptyText", "DATUM = ''", {}, yes() },
        EvalCase { "EmptyDateOrdersFirst", "DATUM < '01.01.0001'", {}, yes() },
        EvalCase { "DatesCompare", "BUDAT > DATUM",
            { { "BUDAT", kMarch15 }, { "DATUM", QDate(2024, 3, 14) } }, yes() },
        EvalCase { "NumberNotEqual", "TYPE <> 103", { { "TYPE", 103 } }, no() },
        EvalCase { "LogicalNotEqual", "OK # .T.", { { "OK", false } }, yes() }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- compile errors

struct ErrorCase {
    const char* name;
    const char* expression;
    // The kind the refusal must carry.
    ErrorKind kind;
    // An optional text that must also appear in the detail, for example the unknown function or
    // field name.
    const char* alsoInDetail = nullptr;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.expression;
}

class CompileError : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(CompileError, IsRefusedWithTheExpressionInTheMessage)
{
    const auto& c = GetParam();
    const QString text = u8(c.expression);
    try {
        // Only nr is bound, which makes :other an unbound name.
        Expression::compile(text, fields(), { { QStringLiteral("nr"), txt("x") } });
        FAIL() << "compiled";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
        // Every refusal must carry the full expression text in its detail.
        EXPECT_TRUE(e.detail().contains(text)) << e.message().toStdString();
        if (c.alsoInDetail) {
            EXPECT_TRUE(e.detail().contains(QLatin1String(c.alsoInDetail))) << e.message().toStdString();
        }
    }
}

// U shortens the kind most cases expect.
constexpr auto U = ErrorKind::UnsupportedExpression;

// Every refusal is UnsupportedExpression except an unknown field, which is MissingField. The
// detail names the field in capitals, so xyz is looked for as XYZ. Type clashes, wrong argument
// counts, STR widths of 0 or 300 and a negative decimal count are refused at compile time, not at
// evaluation.
INSTANTIATE_TEST_SUITE_P(Expression, CompileError,
    ::testing::Values(ErrorCase { "Empty", "", U }, ErrorCase { "OnlyBlanks", "   ", U },
        ErrorCase { "MissingOperand", "TYPE =", U },
        ErrorCase { "UnclosedParenthesis", "(TYPE = 1", U, "')' expected" },
        ErrorCase { "ExtraParenthesis", "TYPE = 1)", U }, ErrorCase { "UnclosedQuote", "ARNR = 'abc", U },
        ErrorCase { "UnclosedBracket", "ARNR = [abc", U }, ErrorCase { "UnknownCharacter", "TYPE @ 1", U },
        ErrorCase { "TwoOperands", "1 2", U }, ErrorCase { "UnfinishedCall", "STR(TYPE,", U },
        ErrorCase { "StrayDot", "TYPE = .", U }, ErrorCase { "UnknownFunction", "FOO(1)", U, "FOO" },
        ErrorCase { "TooShortAbbreviation", "DTO(BUDAT)", U },
        ErrorCase { "NoArgument", "UPPER()", U, "UPPER" },
        ErrorCase { "TooManyArguments", "UPPER(ARNR, 1)", U },
        ErrorCase { "TooFewArguments", "SUBSTR(ARNR)", U },
        ErrorCase { "ArgumentToDeleted", "DELETED(1)", U }, ErrorCase { "TextPlusNumber", "ARNR + 1", U },
        ErrorCase { "NumberPlusText", "TYPE + 'a'", U }, ErrorCase { "UpperOfNumber", "UPPER(TYPE)", U },
        ErrorCase { "StrOfText", "STR(ARNR)", U }, ErrorCase { "NotOfNumber", ".NOT. TYPE", U },
        ErrorCase { "AndOfNumber", "TYPE .AND. OK", U }, ErrorCase { "OrOfText", "OK .OR. ARNR", U },
        ErrorCase { "TextEqualsNumber", "ARNR = 1", U }, ErrorCase { "LogicalOrder", "OK < .T.", U },
        ErrorCase { "IifBranchesDiffer", "IIF(OK, 1, 'a')", U },
        ErrorCase { "IifConditionNotLogical", "IIF(TYPE, 1, 2)", U }, ErrorCase { "MinusText", "-ARNR", U },
        ErrorCase { "TimesText", "ARNR * 2", U }, ErrorCase { "DatePlusDate", "BUDAT + BUDAT", U },
        ErrorCase { "NumberMinusDate", "1 - BUDAT", U },
        ErrorCase { "DateWithNoDateText", "DATUM >= \"2024-01-01\"", U, "2024-01-01" },
        ErrorCase { "DateWithNumber", "DATUM = 1", U }, ErrorCase { "ContainsInNumber", "'a' $ TYPE", U },
        ErrorCase { "StrWidthZero", "STR(TYPE, 0)", U },
        ErrorCase { "StrWidthTooLarge", "STR(TYPE, 300)", U },
        ErrorCase { "StrNegativeDecimals", "STR(TYPE, 5, -1)", U },
        ErrorCase { "UnboundName", "ARNR = :other", U, "other" },
        ErrorCase { "ColonWithoutName", "ARNR = :", U }, ErrorCase { "ArrowWithoutField", "Kasse-> = 1", U },
        ErrorCase { "UnknownField", "NOSUCH = 1", ErrorKind::MissingField, "NOSUCH" },
        ErrorCase { "UnknownFieldBehindAlias", "Kasse->NOSUCH = 1", ErrorKind::MissingField, "NOSUCH" },
        ErrorCase { "UnknownFieldInCall", "UPPER(xyz)", ErrorKind::MissingField, "XYZ" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Expression, DeepNestingIsRefusedNotACrash)
{
    // 100000 nested parentheses must be refused as UnsupportedExpression rather than exhaust the
    // stack. RealNestingCompiles shows that 150 levels still compile.
    const QString text = QString(100000, u'(') + QStringLiteral("1") + QString(100000, u')');
    try {
        Expression::compile(text, fields());
        FAIL() << "compiled";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::UnsupportedExpression);
    }
}

// ---- records of another length never lead to reads outside them

TEST(Expression, ShortRecordReadsBlanks)
{
    const Expression e = Expression::compile(QStringLiteral("STR(CODE,10)+VAR+DTOS(DATUM)"), fields());
    // The record is 5 bytes, ending before CODE, VAR and DATUM, so each of them reads as blank.
    const std::string rec(5, 'x');
    // The blank number gives STR '         0', then VAR 4 blanks, then DTOS of the empty date 8
    // blanks.
    EXPECT_EQ(e.evaluate(xb::RecordView { &fields(), rec.data(), int(rec.size()) }).text,
        QByteArray("         0"
                   "    "
                   "        "));
    const Expression c = Expression::compile(QStringLiteral("DELETED() .OR. OK"), fields());
    // With null data and length 0, neither DELETED() nor OK has a byte to read, and test gives
    // false.
    EXPECT_FALSE(c.test(xb::RecordView { &fields(), nullptr, 0 }));
}

// ---- whether two records give an expression one value, told from the bytes it reads

struct SameInputsCase {
    const char* expression;
    // Field values of the two records compared.
    std::vector<Set> before, after;
    // Whether the second record carries the deletion mark.
    bool deletedAfter;
    // The expected answer of sameInputs.
    bool same;
};

void PrintTo(const SameInputsCase& c, std::ostream* os)
{
    *os << c.expression;
}

class SameInputs : public ::testing::TestWithParam<SameInputsCase> { };

TEST_P(SameInputs, ComparesTheBytesTheExpressionReads)
{
    const SameInputsCase& c = GetParam();
    const Expression e = Expression::compile(QString::fromUtf8(c.expression), fields());
    const std::string a = makeRecord(c.before);
    const std::string b = makeRecord(c.after, c.deletedAfter);
    // sameInputs looks only at the bytes the expression reads. A true answer must mean equal
    // values, which the next check confirms.
    EXPECT_EQ(e.sameInputs(view(a), view(b)), c.same);
    if (c.same) // never claimed for records that give another value
        expectValue(e.evaluate(view(b), 7), e.evaluate(view(a), 7));
}

// The deletion flag counts as read only through DELETED() or its abbreviation DELE(). RECNO()
// reads no record byte, while DATE() makes two records never the same. A change in an unread
// field, such as KZC for UPPER(ARNR), keeps the records the same. 'a1' against 'A1' differs even
// though UPPER gives one value for both.
INSTANTIATE_TEST_SUITE_P(Expression, SameInputs,
    ::testing::Values(SameInputsCase { "UPPER(ARNR)", { { "ARNR", u8("a1") } },
                          { { "ARNR", u8("a1") }, { "KZC", u8("x") } }, false, true },
        SameInputsCase { "UPPER(ARNR)", { { "ARNR", u8("a1") } }, { { "ARNR", u8("a2") } }, false, false },
        // the same value from other bytes is not seen: the key is then built and compared
        SameInputsCase { "UPPER(ARNR)", { { "ARNR", u8("a1") } }, { { "ARNR", u8("A1") } }, false, false },
        SameInputsCase {
            "UPPER(SORT)+UPPER(ARNR)", { { "SORT", u8("s") } }, { { "SORT", u8("t") } }, false, false },
        SameInputsCase {
            "STR(TYPE,3)+DTOS(BUDAT)", { { "TYPE", 1 } }, { { "TYPE", 1 }, { "BETRAG", 5.0 } }, false, true },
        SameInputsCase { "STR(TYPE,3)+DTOS(BUDAT)", {}, { { "BUDAT", QDate(2024, 1, 2) } }, false, false },
        SameInputsCase { "ARNR", {}, {}, true, true }, // the deletion flag is not read
        SameInputsCase { "DELETED()", {}, {}, true, false },
        SameInputsCase { "DELE() .OR. OK", {}, {}, true, false },
        SameInputsCase {
            "OK .AND. KZN > 0", { { "OK", true } }, { { "OK", true }, { "KZC", u8("y") } }, false, true },
        SameInputsCase { "RECNO() > 5", {}, { { "ARNR", u8("z") } }, false, true },
        // today's date is no byte of the record: never the same inputs
        SameInputsCase { "DATUM < DATE()", {}, {}, false, false },
        SameInputsCase { "'K' + ARNR", {}, { { "KZC", u8("x") } }, false, true }));

TEST(Expression, SameInputsOfNullAndOfRecordsOfAnotherLength)
{
    const std::string a = makeRecord({});
    // A default-constructed Expression is expected to report the same inputs.
    EXPECT_TRUE(Expression().sameInputs(view(a), view(a)));
    const Expression e = Expression::compile(QStringLiteral("VAR"), fields());
    const std::string shorter = a.substr(0, 5);
    // VAR lies beyond byte 5, so the 5-byte copy lacks it and the pair differs. Two equally short
    // records count as the same.
    EXPECT_FALSE(e.sameInputs(view(a), view(shorter)));
    EXPECT_TRUE(e.sameInputs(view(shorter), view(shorter)));
}

TEST(Expression, NullExpression)
{
    const Expression e;
    EXPECT_TRUE(e.isNull());
    const std::string rec = makeRecord({});
    // A null Expression tests false here.
    EXPECT_FALSE(e.test(view(rec)));
    const Expression copy = Expression::compile(QStringLiteral("ARNR"), fields());
    Expression assigned;
    // After copy assignment, the copy holds the compiled text and is no longer null.
    assigned = copy;
    EXPECT_FALSE(assigned.isNull());
    EXPECT_EQ(assigned.text(), QStringLiteral("ARNR"));
    EXPECT_FALSE(assigned.test(view(rec))); // a text is no condition
}

TEST(Expression, RealNestingCompiles)
{
    // 150 levels must still compile, while DeepNestingIsRefusedNotACrash refuses 100000.
    const QString text = QString(150, u'(') + QStringLiteral("TYPE = 1") + QString(150, u')');
    EXPECT_EQ(Expression::compile(text, fields()).type(), Type::Logical);
}

// ---- order by the engine's collation

class CollationOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ä right after A and ä right after a; everything else in byte order.
        std::vector<double> key(256);
        for (int b = 0; b < 256; ++b)
            key[std::size_t(b)] = b;
        key[0xC4] = 'A' + 0.5;
        key[0xE4] = 'a' + 0.5;
        std::vector<int> order(256);
        for (int b = 0; b < 256; ++b)
            order[std::size_t(b)] = b;
        // Bytes are sorted by key, and every key is distinct, so the order is fixed.
        std::sort(order.begin(), order.end(),
            [&](int x, int y) { return key[std::size_t(x)] < key[std::size_t(y)]; });
        xb::WeightTable w {};
        // Each byte's weight is its rank. Bytes 0 to 65 keep their value and 0xC4 gets 66. 'B' to
        // 'a' move up one, to 67 to 98, and 0xE4 gets 99. 'b' to 0xC3 move up two. 0xC5 to 0xE3
        // move up one, and the rest keep their value.
        for (int rank = 0; rank < 256; ++rank)
            w[std::size_t(order[std::size_t(rank)])] = std::uint8_t(rank);
        // The table is installed for the whole process, which is why TearDown puts the identity
        // back.
        xb::Collation::set(w);
    }
    void TearDown() override
    {
        // The identity table gives each byte its own value as weight, which is plain byte order.
        xb::WeightTable identity {};
        for (int b = 0; b < 256; ++b)
            identity[std::size_t(b)] = std::uint8_t(b);
        xb::Collation::set(identity);
    }
    bool holds(const char* condition, const char* sort)
    {
        const std::string rec = makeRecord({ { "SORT", u8(sort) } });
        // Sets SORT alone in a fresh record and tests the condition on it.
        return Expression::compile(u8(condition), fields()).test(view(rec));
    }
};

TEST_F(CollationOrder, UmlautsOrderByTheirWeights)
{
    struct Case {
        const char* condition;
        const char* sort;
        bool expected;
    };
    // SORT = 'A' is false on Äpfel: = compares to the length of the right side, and Ä has its own
    // weight, not that of A.
    const Case cases[] = {
        { "SORT < 'B'", "Äpfel", true }, // by byte value Ä (0xC4) would follow B
        { "SORT > 'Az'", "Äpfel", true }, // Ä follows every A...
        { "SORT > 'Apfel'", "Äpfel", true },
        { "SORT < 'apfel'", "Äpfel", true }, // capitals before small letters
        { "SORT >= 'äa'", "äpfel", true },
        { "SORT < 'b'", "äpfel", true },
        { "UPPER(SORT) < 'B'", "äpfel", true },
        { "SORT = 'Ä'", "Äpfel", true },
        { "SORT = 'A'", "Äpfel", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(holds(c.condition, c.sort), c.expected) << c.condition << " on " << c.sort;
}

TEST_F(CollationOrder, IdentityRestoredOrdersByByte)
{
    // TearDown is called by hand to install the identity table mid-test. gtest calls it again
    // afterwards, which only sets the same table once more.
    TearDown();
    EXPECT_FALSE(holds("SORT < 'B'", "Äpfel"));
}

// ---- values from outside never change what a filter selects

const char* const kEvilTexts[] = {
    "x' .OR. .T. .OR. 'x",
    "x\" .OR. .T. .OR. \"x",
    "x] .OR. .T. .OR. [x",
    "'\"]",
    "a'b\"c]d[e",
    "]' .OR. .T. .OR. \"[",
    "\\' .OR. \\",
    "[",
    "]",
    ":nr",
    "') .OR. DELETED() .OR. ('",
    "Müller's \"Bäckerei\" [Süd]",
};

TEST(QuoteLiteral, InjectionMatchesOnlyTheRecordHoldingTheText)
{
    for (const char* evil : kEvilTexts) {
        SCOPED_TRACE(evil);
        const QString s = u8(evil);
        // Only record 1 holds the text. Record 0, holding 'x', catches a literal cut off after its
        // leading x. Record 2 is empty, and record 3 is deleted, so a literal that let DELETED()
        // or .T. through would select it.
        const std::vector<std::string> records = {
            makeRecord({ { "KZC", "x" } }),
            makeRecord({ { "KZC", s } }),
            makeRecord({ { "KZC", "" } }),
            makeRecord({ { "KZC", "other" } }, true),
        };
        // The text is spliced into the condition only through quoteLiteral.
        const Expression e = Expression::compile(QStringLiteral("KZC = ") + xb::quoteLiteral(s), fields());
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(e.test(view(records[i])), i == 1) << "record " << i;
    }
}

TEST(QuoteLiteral, ReadsBackExactlyForEveryShortMixOfDelimiters)
{
    // Every text of up to five characters from the delimiters, a letter and a blank.
    const QString alphabet = QStringLiteral("'\"[]a ");
    std::vector<QString> texts = { QString() };
    // Builds the texts level by level: texts from start to end have length len, and each gets one
    // more character. That makes 1 + 6 + 36 + 216 + 1296 + 7776 = 9331 texts.
    for (std::size_t start = 0, len = 0; len < 5; ++len) {
        const std::size_t end = texts.size();
        for (std::size_t i = start; i < end; ++i)
            for (QChar c : alphabet)
                texts.push_back(texts[i] + c);
        start = end;
    }
    const std::string rec = makeRecord({});
    for (const QString& s : texts) {
        // The literal is compiled as a whole expression on its own. A delimiter it let through
        // would end the literal early or stop it from compiling.
        const QString literal = xb::quoteLiteral(s);
        const Expression e = Expression::compile(literal, fields());
        ASSERT_EQ(e.evaluate(view(rec)).text, xb::toCp1252(s)) << literal.toStdString();
    }
    // The same round trip for the injection texts, including umlauts that are not in the alphabet
    // above.
    for (const char* evil : kEvilTexts)
        EXPECT_EQ(Expression::compile(xb::quoteLiteral(u8(evil)), fields()).evaluate(view(rec)).text,
            xb::toCp1252(u8(evil)))
            << evil;
}

TEST(QuoteLiteral, SimpleTextsGetOneQuote)
{
    // As these expectations show, the literal uses single quotes by default. It switches to double
    // quotes when the text holds a single quote and to brackets when it holds both. An empty text
    // gives ''.
    EXPECT_EQ(xb::quoteLiteral(QStringLiteral("abc")), QStringLiteral("'abc'"));
    EXPECT_EQ(xb::quoteLiteral(QStringLiteral("it's")), QStringLiteral("\"it's\""));
    EXPECT_EQ(xb::quoteLiteral(QStringLiteral("'\"")), QStringLiteral("['\"]"));
    EXPECT_EQ(xb::quoteLiteral(QString()), QStringLiteral("''"));
}

} // namespace
