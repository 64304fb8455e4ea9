/*
 * Parses the line-based report template text into a Template, and implements TextPattern, the
 * texts with {Name} references. readTemplateFile reads the file as UTF-8 and passes the text to
 * parseTemplate. parseTemplate checks the first line, tokenizes every other non-blank, non-'#'
 * line and feeds it to one Parser. The Parser tracks the current band, so page, margins, font and
 * source must come before the first band and elements only after one. Faults are thrown inside as
 * Fault and turned once into a std::runtime_error naming the template and the line.
 */
#include "report/report_template.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <stdexcept>

namespace rpt {

// These are the names band lines use; Parser::band compares against them in enumerator order.
const char* bandName(BandKind band)
{
    switch (band) {
    case BandKind::Header:
        return "header";
    case BandKind::Title:
        return "title";
    case BandKind::Detail:
        return "detail";
    case BandKind::Summary:
        return "summary";
    case BandKind::Footer:
        return "footer";
    }
    return "";
}

// ---------------------------------------------------------------- text patterns

namespace {

// A name is ASCII only: a letter or '_' first, then letters, digits or '_'. Letters with accents
// are not name characters.
bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isName(const QString& s)
{
    if (s.isEmpty() || !isNameStart(s[0]))
        return false;
    for (QChar c : s)
        if (!isNameChar(c))
            return false;
    return true;
}

// Merges a literal into a trailing literal segment, so a pattern never holds two literals in a
// row. Empty text adds nothing, so an empty pattern has no segments.
void appendLiteral(std::vector<TextPattern::Segment>& segs, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!segs.empty() && !segs.back().reference)
        segs.back().text += text;
    else
        segs.push_back({ false, text });
}

} // namespace

TextPattern TextPattern::literal(const QString& text)
{
    TextPattern p;
    appendLiteral(p.segments_, text);
    return p;
}

// '{{' and '}}' are literal braces, and a single '}' is also kept literally. A single '{' must
// open {Name} up to the next '}', otherwise parsing fails with its 1-based position. Example:
// "a{{b}} {X}" gives the literal "a{b} " followed by a reference X.
std::optional<TextPattern> TextPattern::parse(const QString& text, QString* error)
{
    TextPattern p;
    QString lit;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('}')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('}'))
                ++i;
            lit += c;
            continue;
        }
        if (c != QLatin1Char('{')) {
            lit += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('{')) {
            lit += c;
            ++i;
            continue;
        }
        // The reference ends at the first '}' after it, so "{a{b}" fails because "a{b" is no name.
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        const QString name = close < 0 ? QString() : text.mid(i + 1, close - i - 1);
        if (close < 0 || !isName(name)) {
            if (error)
                *error = QStringLiteral("\"{\" an Stelle %1 beginnt keinen Verweis der Form {Name} "
                                        "(ein \"{\" als Zeichen wird \"{{\" geschrieben)")
                             .arg(i + 1);
            return std::nullopt;
        }
        appendLiteral(p.segments_, lit);
        lit.clear();
        p.segments_.push_back({ true, name });
        i = close;
    }
    appendLiteral(p.segments_, lit);
    return p;
}

bool TextPattern::hasReferences() const
{
    for (const Segment& s : segments_)
        if (s.reference)
            return true;
    return false;
}

// Each name is listed once in its first spelling; later ones differing only in case are dropped.
QStringList TextPattern::references() const
{
    QStringList out;
    for (const Segment& s : segments_)
        if (s.reference && !out.contains(s.text, Qt::CaseInsensitive))
            out << s.text;
    return out;
}

// References the lookup knows become literal text, merged with neighbouring literals; unknown ones
// stay as references, so a later fill can still supply them.
TextPattern TextPattern::resolved(const std::function<std::optional<QString>(const QString&)>& lookup) const
{
    TextPattern out;
    for (const Segment& s : segments_) {
        if (!s.reference) {
            appendLiteral(out.segments_, s.text);
            continue;
        }
        const std::optional<QString> v = lookup(s.text);
        if (v)
            appendLiteral(out.segments_, *v);
        else
            out.segments_.push_back(s);
    }
    return out;
}

// A reference the lookup does not know contributes nothing to the text.
QString TextPattern::fill(const std::function<std::optional<QString>(const QString&)>& lookup) const
{
    QString out;
    for (const Segment& s : segments_) {
        if (!s.reference)
            out += s.text;
        else if (const std::optional<QString> v = lookup(s.text))
            out += *v;
    }
    return out;
}

QString TextPattern::plainText() const
{
    QString out;
    for (const Segment& s : segments_)
        if (!s.reference)
            out += s.text;
    return out;
}

// ---------------------------------------------------------------- parser

namespace {

// A fault of the template at a line; turned into the German message by parseTemplate.
struct Fault {
    int line;
    QString reason;
};

// Every parse fault goes through here; parseTemplate catches the Fault and builds the message
// around it.
[[noreturn]] void fail(int line, const QString& reason)
{
    throw Fault { line, reason };
}

struct Token {
    QString name; // empty: a positional value
    QString value;
    bool quoted = false;
};

// Splits one line into tokens: words, "quoted texts" (with \" and \\) and name=value.
std::vector<Token> tokenize(const QString& s, int line)
{
    std::vector<Token> out;
    qsizetype i = 0;
    const auto isBlank = [&](qsizetype k) { return s[k] == QLatin1Char(' ') || s[k] == QLatin1Char('\t'); };
    const auto readQuoted = [&]() {
        Q_ASSERT(s[i] == QLatin1Char('"'));
        QString v;
        for (++i; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c == QLatin1Char('"')) {
                ++i;
                return v;
            }
            if (c == QLatin1Char('\\')) {
                if (i + 1 >= s.size() || (s[i + 1] != QLatin1Char('"') && s[i + 1] != QLatin1Char('\\')))
                    fail(line, QStringLiteral("nach \"\\\" darf nur \" oder \\ stehen"));
                v += s[++i];
                continue;
            }
            v += c;
        }
        fail(line, QStringLiteral("ein Anführungszeichen wird nicht geschlossen"));
    };
    // Stops at a blank, a quote or '=', so name=value splits at the '='. The result may be empty.
    const auto readWord = [&]() {
        QString v;
        while (i < s.size() && !isBlank(i) && s[i] != QLatin1Char('"') && s[i] != QLatin1Char('='))
            v += s[i++];
        return v;
    };
    while (true) {
        while (i < s.size() && isBlank(i))
            ++i;
        if (i >= s.size())
            break;
        Token t;
        if (s[i] == QLatin1Char('"')) {
            t.value = readQuoted();
            t.quoted = true;
        } else {
            const QString word = readWord();
            // A word directly followed by '=' becomes the token's name. The value must be a quoted
            // text or a non-empty word, so a bare "size=" fails, while size="" is allowed.
            if (i < s.size() && s[i] == QLatin1Char('=')) {
                if (word.isEmpty())
                    fail(line, QStringLiteral("vor \"=\" fehlt der Name der Angabe"));
                ++i;
                t.name = word;
                if (i < s.size() && s[i] == QLatin1Char('"')) {
                    t.value = readQuoted();
                    t.quoted = true;
                } else {
                    t.value = readWord();
                    if (t.value.isEmpty())
                        fail(line, QStringLiteral("der Angabe \"%1\" fehlt ihr Wert").arg(word));
                }
            } else {
                t.value = word;
            }
        }
        // Each token must end at a blank or the line's end, so "a"b or width=1"x" fails here.
        if (i < s.size() && !isBlank(i))
            fail(line,
                QStringLiteral("nach \"%1\" fehlt ein Leerzeichen").arg(t.name.isEmpty() ? t.value : t.name));
        out.push_back(std::move(t));
    }
    return out;
}

// One line's keyword and its arguments, with the checks every keyword shares.
class Line {
public:
    Line(int number, std::vector<Token> tokens)
        : number_(number)
        , tokens_(std::move(tokens))
    {
    }

    int number() const { return number_; }

    // The keyword (first token, a bare word).
    QString keyword() const
    {
        // tokenize either throws or returns at least one token for the non-blank lines
        // parseTemplate passes, so front() has an element.
        const Token& t = tokens_.front();
        if (!t.name.isEmpty() || t.quoted)
            fail(number_, QStringLiteral("die Zeile muss mit einem Schlüsselwort beginnen"));
        return t.value;
    }

    // Checks that the line holds exactly `positional` values and only the named options
    // allowed, each once.
    void expect(int positional, const QStringList& allowed) const
    {
        // Checks tokens in line order, so the first unknown or doubled option is reported before
        // any count fault. Only after that are the positional values counted against the expected
        // number.
        const QString kw = tokens_.front().value;
        int count = 0;
        QStringList seen;
        for (std::size_t k = 1; k < tokens_.size(); ++k) {
            const Token& t = tokens_[k];
            if (t.name.isEmpty()) {
                ++count;
                continue;
            }
            if (!allowed.contains(t.name))
                fail(number_, QStringLiteral("\"%1\" kennt keine Angabe \"%2\"").arg(kw, t.name));
            if (seen.contains(t.name))
                fail(number_, QStringLiteral("die Angabe \"%1\" steht zweimal").arg(t.name));
            seen << t.name;
        }
        if (count < positional)
            fail(number_, QStringLiteral("\"%1\" fehlt sein Wert").arg(kw));
        if (count > positional)
            fail(number_,
                positional == 0 ? QStringLiteral("\"%1\" hat keine Werte").arg(kw)
                                : QStringLiteral("\"%1\" hat zu viele Werte").arg(kw));
    }

    // The n-th positional value (0-based).
    QString positional(int n) const
    {
        // Counts only unnamed tokens after the keyword. Callers use it only after expect has
        // confirmed the count.
        int count = 0;
        for (std::size_t k = 1; k < tokens_.size(); ++k)
            if (tokens_[k].name.isEmpty() && count++ == n)
                return tokens_[k].value;
        Q_ASSERT(false);
        return QString();
    }

    // Returns the first option of that name; expect has already rejected a second one.
    std::optional<QString> option(const QString& name) const
    {
        for (std::size_t k = 1; k < tokens_.size(); ++k)
            if (tokens_[k].name == name)
                return tokens_[k].value;
        return std::nullopt;
    }

    // A number of millimetres or points: digits with an optional '.' and decimals, from min
    // to max.
    double number(const QString& what, const QString& text, double min, double max) const
    {
        // Plain digits with an optional decimal point only: no sign, exponent or comma, so "-1"
        // and "1,5" fail before the range check.
        static const QRegularExpression re(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
        if (!re.match(text).hasMatch())
            fail(number_, QStringLiteral("%1 \"%2\" ist keine Zahl (Ziffern, Dezimalpunkt)").arg(what, text));
        const double v = text.toDouble();
        if (v < min || v > max)
            fail(number_,
                QStringLiteral("%1 %2 liegt nicht zwischen %3 und %4").arg(what, text).arg(min).arg(max));
        return v;
    }

    double numberOption(const QString& name, double fallback, double min, double max) const
    {
        const std::optional<QString> v = option(name);
        return v ? number(name, *v, min, max) : fallback;
    }

    // A missing align means left. Values are compared case-sensitively, so "Center" fails.
    Align alignOption() const
    {
        const std::optional<QString> v = option(QStringLiteral("align"));
        if (!v || *v == QLatin1String("left"))
            return Align::Left;
        if (*v == QLatin1String("center"))
            return Align::Center;
        if (*v == QLatin1String("right"))
            return Align::Right;
        fail(number_, QStringLiteral("align muss left, center oder right sein, nicht \"%1\"").arg(*v));
    }

    TextPattern pattern(const QString& text) const
    {
        QString why;
        std::optional<TextPattern> p = TextPattern::parse(text, &why);
        if (!p)
            fail(number_, why);
        return *p;
    }

private:
    int number_;
    std::vector<Token> tokens_;
};

// Least printable width and height, and least page width, in millimetres.
constexpr double kMinPrintableMm = 10;
// Longest fixed page and tallest space element, in millimetres.
constexpr double kMaxPageMm = 5000;

class Parser {
public:
    explicit Parser(Template& t)
        : t_(t)
    {
    }

    // Dispatches on the keyword: settings, band lines and elements each go to their own handler,
    // and any other keyword fails.
    void line(const Line& l)
    {
        const QString kw = l.keyword();
        if (kw == QLatin1String("page") || kw == QLatin1String("margins") || kw == QLatin1String("font")
            || kw == QLatin1String("source")) {
            setting(kw, l);
            return;
        }
        if (kw == QLatin1String("band")) {
            band(l);
            return;
        }
        if (kw == QLatin1String("text") || kw == QLatin1String("field") || kw == QLatin1String("qr")
            || kw == QLatin1String("rule") || kw == QLatin1String("space")) {
            element(kw, l);
            return;
        }
        fail(l.number(), QStringLiteral("unbekanntes Schlüsselwort \"%1\"").arg(kw));
    }

    // Runs after every line: a detail band needs a source, and a source can only be set before the
    // first band.
    void finish()
    {
        const Band& detail = t_.band(BandKind::Detail);
        if (detail.present && !t_.source)
            fail(detail.line, QStringLiteral("das Band detail braucht eine Datenquelle (source)"));
    }

private:
    void setting(const QString& kw, const Line& l)
    {
        // Settings are allowed only before the first band line, and each keyword only once.
        if (current_)
            fail(l.number(), QStringLiteral("\"%1\" gehört vor das erste Band").arg(kw));
        if (const int before = settingLines_.value(kw))
            fail(l.number(), QStringLiteral("\"%1\" steht schon in Zeile %2").arg(kw).arg(before));
        settingLines_.insert(kw, l.number());
        PageSetup& p = t_.page;
        if (kw == QLatin1String("page")) {
            l.expect(0, { QStringLiteral("width"), QStringLiteral("height") });
            // Options left out keep the values already in the Template. Width is 10–1000 mm;
            // height is 0 for a roll or 10–5000 mm.
            p.widthMm = l.numberOption(QStringLiteral("width"), p.widthMm, kMinPrintableMm, 1000);
            p.heightMm = l.numberOption(QStringLiteral("height"), p.heightMm, 0, kMaxPageMm);
            if (p.heightMm != 0 && p.heightMm < kMinPrintableMm)
                fail(l.number(),
                    QStringLiteral("height ist 0 (Rolle) oder mindestens %1").arg(kMinPrintableMm));
        } else if (kw == QLatin1String("margins")) {
            l.expect(0,
                { QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("right"),
                    QStringLiteral("bottom") });
            // Each margin is 0–500 mm; together they are checked against the page below.
            p.leftMm = l.numberOption(QStringLiteral("left"), p.leftMm, 0, 500);
            p.topMm = l.numberOption(QStringLiteral("top"), p.topMm, 0, 500);
            p.rightMm = l.numberOption(QStringLiteral("right"), p.rightMm, 0, 500);
            p.bottomMm = l.numberOption(QStringLiteral("bottom"), p.bottomMm, 0, 500);
        } else if (kw == QLatin1String("font")) {
            l.expect(0, { QStringLiteral("family"), QStringLiteral("size") });
            if (const std::optional<QString> f = l.option(QStringLiteral("family"))) {
                if (f->trimmed().isEmpty())
                    fail(l.number(), QStringLiteral("family ist leer"));
                t_.font.family = *f;
            }
            // Size in points, from 4 to 72.
            t_.font.sizePt = l.numberOption(QStringLiteral("size"), t_.font.sizePt, 4, 72);
        } else {
            // Exactly one positional value. It is parsed as a pattern, so it may hold {Name}
            // references for the variables to fill later.
            l.expect(1, {});
            if (l.positional(0).trimmed().isEmpty())
                fail(l.number(), QStringLiteral("source nennt keine Datei"));
            t_.source = l.pattern(l.positional(0));
        }
        // Checked at every page or margins line, so the fault names the line that made it.
        if (p.printableWidthMm() < kMinPrintableMm)
            fail(l.number(),
                QStringLiteral("zwischen den Rändern bleiben weniger als %1 mm Breite").arg(kMinPrintableMm));
        // A roll has no fixed height, so only the width check applies to it.
        if (!p.isRoll() && p.heightMm - p.topMm - p.bottomMm < kMinPrintableMm)
            fail(l.number(),
                QStringLiteral("zwischen den Rändern bleiben weniger als %1 mm Höhe").arg(kMinPrintableMm));
    }

    // Compares the name with every band kind; each band may appear once. headings is allowed only
    // on detail, from 0 to 50, and is cut to a whole number, so headings=2.7 gives 2.
    void band(const Line& l)
    {
        l.expect(1, { QStringLiteral("headings") });
        const QString name = l.positional(0);
        for (int b = 0; b < kBandCount; ++b) {
            if (name != QLatin1String(bandName(BandKind(b))))
                continue;
            Band& band = t_.bands[std::size_t(b)];
            if (band.present)
                fail(l.number(),
                    QStringLiteral("das Band %1 steht schon in Zeile %2").arg(name).arg(band.line));
            band.present = true;
            band.line = l.number();
            if (l.option(QStringLiteral("headings"))) {
                if (BandKind(b) != BandKind::Detail)
                    fail(l.number(), QStringLiteral("headings gilt nur für das Band detail"));
                band.headings = int(l.numberOption(QStringLiteral("headings"), 0, 0, 50));
            }
            // Later element lines go to this band until the next band line.
            current_ = &band;
            currentKind_ = BandKind(b);
            return;
        }
        fail(l.number(),
            QStringLiteral("unbekanntes Band \"%1\" (header, title, detail, summary, footer)").arg(name));
    }

    // field is allowed only inside detail. qr takes a parameter name and a side of 5 mm up to the
    // printable width, by default 30 mm or the printable width if smaller. space takes a height of
    // 0–5000 mm.
    void element(const QString& kw, const Line& l)
    {
        if (!current_)
            fail(l.number(), QStringLiteral("\"%1\" steht vor dem ersten Band").arg(kw));
        Element e;
        e.line = l.number();
        if (kw == QLatin1String("text")) {
            l.expect(1, { QStringLiteral("align") });
            e.kind = ElementKind::Text;
            e.text = l.pattern(l.positional(0));
            e.align = l.alignOption();
        } else if (kw == QLatin1String("field")) {
            if (currentKind_ != BandKind::Detail)
                fail(l.number(), QStringLiteral("\"field\" ist nur im Band detail erlaubt"));
            l.expect(1, { QStringLiteral("align") });
            e.kind = ElementKind::Field;
            e.expression = l.positional(0).trimmed();
            if (e.expression.isEmpty())
                fail(l.number(), QStringLiteral("field nennt keinen Ausdruck"));
            e.align = l.alignOption();
        } else if (kw == QLatin1String("qr")) {
            l.expect(1, { QStringLiteral("size"), QStringLiteral("align") });
            e.kind = ElementKind::Qr;
            e.parameter = l.positional(0);
            if (!isName(e.parameter))
                fail(l.number(), QStringLiteral("\"%1\" ist kein Parametername").arg(e.parameter));
            // Uses the page width as set so far. Settings cannot follow a band, so the width is
            // final by now.
            e.sizeMm = l.numberOption(QStringLiteral("size"), std::min(30.0, t_.page.printableWidthMm()), 5,
                t_.page.printableWidthMm());
            e.align = l.alignOption();
        } else if (kw == QLatin1String("rule")) {
            l.expect(0, {});
            e.kind = ElementKind::Rule;
        } else {
            l.expect(1, {});
            e.kind = ElementKind::Space;
            e.sizeMm = l.number(QStringLiteral("space"), l.positional(0), 0, kMaxPageMm);
        }
        current_->elements.push_back(std::move(e));
    }

    Template& t_;
    Band* current_ = nullptr;
    BandKind currentKind_ = BandKind::Header;
    QHash<QString, int> settingLines_;
};

} // namespace

// Strips each line's trailing '\r' and a leading byte-order mark before parsing. Faults carry
// 1-based line numbers counted from the first line of the text.
Template parseTemplate(const QString& text, const QString& name)
{
    Template t;
    t.name = name;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines[0].startsWith(QChar(0xFEFF)))
        lines[0].remove(0, 1);
    try {
        const QString magic = QString::fromLatin1(kTemplateMagic);
        // simplified() folds runs of whitespace, so extra blanks around or between the two words
        // still pass.
        const QStringList first = lines.value(0).simplified().split(QLatin1Char(' '));
        if (first.size() != 2 || first[0] != magic)
            fail(1, QStringLiteral("die erste Zeile muss \"%1 %2\" lauten").arg(magic).arg(kTemplateVersion));
        if (first[1] != QString::number(kTemplateVersion))
            fail(1,
                QStringLiteral("Version %1 wird nicht unterstützt (nur %2)")
                    .arg(first[1])
                    .arg(kTemplateVersion));
        Parser p(t);
        // Blank lines, and lines whose first non-blank character is '#', are skipped. A '#' later
        // in a line is ordinary text.
        for (qsizetype n = 1; n < lines.size(); ++n) {
            const QString trimmed = lines[n].trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
                continue;
            const int number = int(n + 1);
            // tokenize gets the untrimmed line; leading and trailing blanks are skipped there
            // anyway.
            p.line(Line(number, tokenize(lines[n], number)));
        }
        p.finish();
    } catch (const Fault& f) {
        throw std::runtime_error(QStringLiteral("Die Vorlage %1 ist fehlerhaft (Zeile %2): %3.")
                                     .arg(name)
                                     .arg(f.line)
                                     .arg(f.reason)
                                     .toStdString());
    }
    return t;
}

// A missing file and an unreadable one give different messages. The whole file must be valid
// UTF-8, and parseTemplate gets the path as the template's name.
Template readTemplateFile(const QString& file)
{
    const QFileInfo info(file);
    if (file.trimmed().isEmpty() || !info.exists())
        throw std::runtime_error(
            QStringLiteral("Die Vorlage %1 wurde nicht gefunden.").arg(file).toStdString());
    QFile f(file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Die Vorlage %1 kann nicht gelesen werden.").arg(file).toStdString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Die Vorlage %1 kann nicht gelesen werden: %2")
                                     .arg(file, f.errorString())
                                     .toStdString());
    // A fresh decoder for this file: hasError reports any invalid byte sequence anywhere in the
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        throw std::runtime_error(QStringLiteral("Die Vorlage %1 ist fehlerhaft: sie ist kein UTF-8-Text.")
                                     .arg(file)
                                     .toStdString());
    return parseTemplate(text, file);
}

} // namespace rpt
