#include "core/kb_passwort.h"

#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QByteArray>
#include <algorithm>
#include <functional>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace core {
namespace {

constexpr char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kSalzZeichen = 5;
constexpr int kDigestZeichen = kKennwortLaenge - 1 - kSalzZeichen; // 14 characters, 84 bits
constexpr int kTyp = 103;

bool imAlphabet(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'.' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

QString rechtsGekuerzt(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// The derived bytes as characters of the alphabet, 6 bits each, most significant first.
QString alsZeichen(const unsigned char* bytes, int zeichen)
{
    QString out;
    out.reserve(zeichen);
    for (int i = 0; i < zeichen; ++i) {
        int wert = 0;
        for (int b = 0; b < 6; ++b) {
            const int bit = i * 6 + b;
            wert = (wert << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        }
        out += QLatin1Char(kAlphabet[wert]);
    }
    return out;
}

QString digestZeichen(const QString& text, const QString& salz)
{
    const QByteArray t = text.toUtf8();
    const QByteArray s = salz.toLatin1();
    unsigned char abgeleitet[32];
    if (PKCS5_PBKDF2_HMAC(t.constData(), int(t.size()), reinterpret_cast<const unsigned char*>(s.constData()),
            int(s.size()), kKennwortIterationen, EVP_sha256(), int(sizeof abgeleitet), abgeleitet)
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    const QString out = alsZeichen(abgeleitet, kDigestZeichen);
    OPENSSL_cleanse(abgeleitet, sizeof abgeleitet);
    return out;
}

bool gleich(const QString& a, const QString& b)
{
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    return x.size() == y.size() && CRYPTO_memcmp(x.constData(), y.constData(), std::size_t(x.size())) == 0;
}

bool passtDigest(const QString& kzc, const QString& text)
{
    const QString gespeichert = rechtsGekuerzt(kzc);
    return gleich(gespeichert, KennwortDigest(text, gespeichert.mid(1, kSalzZeichen)));
}

// Keeps a table's cursor, tag, scope and filter across a scan in record order.
class CursorMerker {
public:
    explicit CursorMerker(xb::Table& t)
        : t_(t)
        , tag_(t.tag())
        , von_(t.scopeBegin())
        , bis_(t.scopeEnd())
        , gefiltert_(t.filtered())
        , satz_(t.isEmpty() ? 0 : t.recNo())
    {
    }
    ~CursorMerker()
    {
        try {
            if (t_.tag() != tag_)
                t_.setTag(tag_);
            if ((!von_.isEmpty() || !bis_.isEmpty()) && (t_.scopeBegin() != von_ || t_.scopeEnd() != bis_))
                t_.setScope(von_, bis_);
            if (t_.filtered() != gefiltert_)
                t_.setFiltered(gefiltert_);
            if (satz_ != 0)
                t_.goTo(satz_);
            else
                t_.first();
        } catch (const xb::XBaseError&) {
            // The scan changed nothing of the order; a table that fails here fails the
            // caller's next move with its own error.
        }
    }

private:
    xb::Table& t_;
    QString tag_, von_, bis_;
    bool gefiltert_;
    std::uint32_t satz_;
};

// Calls fn for each operator row (type 103, not deleted) in record order until it returns
// true; returns the record number it stopped at, 0 when none.
std::uint32_t jederBediener(xb::Table& t, const std::function<bool(xb::Table&)>& fn)
{
    t.refresh();
    const std::uint32_t anzahl = t.recordCount();
    for (std::uint32_t nr = 1; nr <= anzahl; ++nr) {
        if (!t.goTo(nr) || t.isDeleted() || int(t.asNumber(QStringLiteral("TYPE"))) != kTyp)
            continue;
        if (fn(t))
            return nr;
    }
    return 0;
}

} // namespace

namespace {

QString aufgefuellt(const QString& eingabe)
{
    QString s = eingabe;
    if (s.size() < kKennwortLaenge)
        s += QString(kKennwortLaenge - s.size(), QLatin1Char(' '));
    return s;
}

} // namespace

QString Kennwort1Form(const QString& eingabe)
{
    // Character by character: a letter without an upper-case letter of its own ("ß") stays,
    // where the upper-casing of a whole text would write two ("SS").
    QString s = aufgefuellt(eingabe);
    for (QChar& c : s)
        c = c.toUpper();
    return s;
}

QString KennwortDigest(const QString& text, const QString& salz)
{
    if (salz.size() != kSalzZeichen || !std::all_of(salz.begin(), salz.end(), imAlphabet))
        throw std::invalid_argument("salt must be 5 characters of the digest alphabet");
    return kKennwortMarke + salz + digestZeichen(text, salz);
}

QString KennwortDigest(const QString& text)
{
    unsigned char zufall[kSalzZeichen];
    if (RAND_bytes(zufall, kSalzZeichen) != 1)
        throw std::runtime_error("no random bytes for the password salt");
    QString salz;
    for (unsigned char z : zufall)
        salz += QLatin1Char(kAlphabet[z & 63]);
    return KennwortDigest(text, salz);
}

bool IstKennwortDigest(const QString& kzc)
{
    const QString s = rechtsGekuerzt(kzc);
    return s.size() == kKennwortLaenge && s.at(0) == kKennwortMarke
        && std::all_of(s.begin() + 1, s.end(), imAlphabet);
}

bool KennwortLeer(const QString& kzc)
{
    return kzc.trimmed().isEmpty();
}

bool PasstForm1(const QString& kzc, const QString& eingabe)
{
    if (KennwortLeer(kzc))
        return false;
    const QString form = Kennwort1Form(eingabe);
    if (IstKennwortDigest(kzc)) {
        if (passtDigest(kzc, form))
            return true;
        // A digest stored before form 1 was upper-cased character by character was taken of
        // the whole text upper-cased ("STRASSE" for "straße"): still accepted.
        const QString frueher = aufgefuellt(eingabe).toUpper();
        return frueher != form && passtDigest(kzc, frueher);
    }
    // A plain KZC compares as the whole field: its text padded with blanks.
    QString feld = rechtsGekuerzt(kzc);
    if (feld.size() < kKennwortLaenge)
        feld += QString(kKennwortLaenge - feld.size(), QLatin1Char(' '));
    return feld == form;
}

bool PasstForm2(const QString& kzc, const QString& eingabe)
{
    if (KennwortLeer(kzc) || eingabe.isEmpty())
        return false;
    if (IstKennwortDigest(kzc))
        return passtDigest(kzc, eingabe);
    return rechtsGekuerzt(kzc) == eingabe;
}

bool EinBedienerHatKennwort(xb::Table& kvariable)
{
    CursorMerker merker(kvariable);
    return jederBediener(kvariable, [](xb::Table& t) {
        return !KennwortLeer(t.asString(QStringLiteral("KZC")));
    }) != 0;
}

BedienerTreffer SucheBediener(xb::Table& kvariable, const QString& eingabe)
{
    CursorMerker merker(kvariable);
    const QString kzcFeld = QStringLiteral("KZC");
    QString gefundeneForm;
    std::uint32_t satz = 0;
    if (!eingabe.isEmpty()) {
        satz = jederBediener(kvariable, [&](xb::Table& t) {
            return t.asNumber(QStringLiteral("KZN")) == 0 && PasstForm1(t.asString(kzcFeld), eingabe);
        });
        gefundeneForm = Kennwort1Form(eingabe);
    }
    if (satz == 0 && !eingabe.isEmpty()) {
        satz = jederBediener(
            kvariable, [&](xb::Table& t) { return PasstForm2(t.asString(kzcFeld), eingabe); });
        gefundeneForm = eingabe;
    }
    BedienerTreffer treffer;
    if (satz == 0)
        return treffer;
    kvariable.goTo(satz);
    treffer.satz = satz;
    treffer.nummer = kvariable.asString(QStringLiteral("WERT4")).trimmed();
    treffer.name = kvariable.asString(QStringLiteral("BEZEICH")).trimmed();
    treffer.rechte = kvariable.asString(QStringLiteral("BEZEICH2"));
    if (!IstKennwortDigest(kvariable.asString(kzcFeld))) {
        try {
            xb::EditGuard g(kvariable, xb::EditGuard::Mode::Edit);
            kvariable.setString(kzcFeld, KennwortDigest(gefundeneForm));
            g.fertig();
        } catch (const xb::XBaseError&) {
            // Another till holds the row: the plain form stays and is replaced at a later login.
        }
    }
    return treffer;
}

bool KennwortVergeben(xb::Table& kvariable, const QString& eingabe, std::uint32_t ausserSatz)
{
    if (eingabe.isEmpty())
        return false;
    CursorMerker merker(kvariable);
    return jederBediener(kvariable, [&](xb::Table& t) {
        if (t.recNo() == ausserSatz)
            return false;
        const QString kzc = t.asString(QStringLiteral("KZC"));
        if (PasstForm1(kzc, eingabe) || PasstForm2(kzc, eingabe))
            return true;
        // A plain password in mixed case would be shadowed by the new one, which the
        // login finds in any letter case.
        return !KennwortLeer(kzc) && !IstKennwortDigest(kzc)
            && Kennwort1Form(rechtsGekuerzt(kzc)) == Kennwort1Form(eingabe);
    }) != 0;
}

} // namespace core
