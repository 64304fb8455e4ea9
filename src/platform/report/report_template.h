// A report template: page, font, data source and bands, as read from a .rtm file.
//
// The file format is ours and is described line by line in doc/report_format.md. A
// Template is a plain value: parsing checks everything that can be checked without the data
// (keywords, options, numbers, text references, which element may stand in which band), so a
// run fails only on what the data decides (a missing table, an expression that does not fit
// its fields, a variable not set).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace rpt {

// First line of every template: magic and the one format version there is.
inline constexpr char kTemplateMagic[] = "VDRT";
inline constexpr int kTemplateVersion = 1;

enum class Align { Left, Center, Right };

// Bands in the order a page shows them. Header and footer repeat on every page; title comes
// once before the records, summary once after them; detail repeats once per record.
enum class BandKind { Header, Title, Detail, Summary, Footer };
inline constexpr int kBandCount = 5;

// The name of a band as written in the file ("header", "title", ...).
const char* bandName(BandKind band);

// A text with references: "{name}" stands for the value of name, "{{" for "{", "}}" for "}".
// A name is a letter or '_' followed by letters, digits or '_'; names compare without case.
class TextPattern {
public:
    struct Segment {
        bool reference = false; // false: literal text; true: text holds the referenced name
        QString text;
    };

    TextPattern() = default;
    // A pattern of literal text only (nothing in it is read as a reference).
    static TextPattern literal(const QString& text);
    // Parses text; nullopt with a German reason in *error for a '{' that opens no reference.
    static std::optional<TextPattern> parse(const QString& text, QString* error);

    const std::vector<Segment>& segments() const { return segments_; }
    bool hasReferences() const;
    // Names referenced, in order of first appearance, as written.
    QStringList references() const;

    // Replaces every reference lookup knows (lookup gives a value) by that value as literal
    // text; references lookup does not know stay references. The values are never parsed.
    TextPattern resolved(const std::function<std::optional<QString>(const QString& name)>& lookup) const;
    // The text with every reference lookup knows replaced and the others empty.
    QString fill(const std::function<std::optional<QString>(const QString& name)>& lookup) const;
    // The text with references left out (a pattern without references gives its whole text).
    QString plainText() const;

private:
    std::vector<Segment> segments_; // no two literal segments follow each other
};

enum class ElementKind {
    Text, // one line of text (a TextPattern over the parameters and PAGE / PAGES)
    Field, // detail only: one line, the value of an expression on the current record
    Qr, // a QR code of a parameter's value; left out when the value is empty
    Rule, // a horizontal line across the printable width
    Space, // empty vertical space
};

struct Element {
    ElementKind kind = ElementKind::Text;
    int line = 0; // line of the template file it was read from (1-based)
    Align align = Align::Left; // Text, Field and Qr
    TextPattern text; // Text
    QString expression; // Field: an expression of the table engine over the source's fields
    QString parameter; // Qr: name of the parameter whose value is encoded
    double sizeMm = 0; // Qr: side of the code with its quiet zone; Space: height
};

struct Band {
    bool present = false;
    int line = 0; // line of its "band" keyword
    std::vector<Element> elements;
    // detail only ("band detail headings=N"): a printed line followed by a line of dashes only
    // (at least three "-") is a heading; it starts a new page unless it, its dashes and the N
    // lines after them fit on the page. 0: no such rule.
    int headings = 0;
};

struct PageSetup {
    double widthMm = 210;
    double heightMm = 297; // 0: one page as long as the content (a receipt roll)
    double leftMm = 5;
    double topMm = 5;
    double rightMm = 5;
    double bottomMm = 5;

    bool isRoll() const { return heightMm == 0; }
    double printableWidthMm() const { return widthMm - leftMm - rightMm; }
};

struct FontSetup {
    QString family = QStringLiteral("Monospace"); // a fixed-pitch font stands in when unknown
    double sizePt = 9;
};

struct Template {
    QString name; // the file it was read from (for messages)
    PageSetup page;
    FontSetup font;
    std::optional<TextPattern> source; // dBASE table file; references are the run's variables
    std::array<Band, kBandCount> bands;

    const Band& band(BandKind b) const { return bands[std::size_t(b)]; }
};

// Parses the text of a template; name is used in messages. Throws std::runtime_error with
// the German text "Die Vorlage <name> ist fehlerhaft (Zeile n): <reason>" for the first
// fault found.
Template parseTemplate(const QString& text, const QString& name);
// Reads and parses a template file (UTF-8). Throws std::runtime_error with a German text when
// the file is missing ("Die Vorlage <file> wurde nicht gefunden."), unreadable, not UTF-8 or
// malformed.
Template readTemplateFile(const QString& file);

} // namespace rpt
