/*
 * Builds the messages the till sends to the card terminal, frames them for the serial line and
 * splits received bytes back into pieces. Anmeldung and the Autorisierung functions take the
 * packed digits of PasswortBcd and BetragBcd, and Rahmen wraps a unit in the serial frame with the
 * checksum from Crc16. NaechstesSeriell and NaechstesTcp look only at the start of a receive
 * buffer and report the bytes the piece took (laenge), so the caller drops them and calls again;
 * nothing back means "wait for more bytes". NaechstesTcp hands a framed unit on to
 * NaechstesSeriell.
 */
#include "till/geraete/kas_zvt.h"

#include "core/kb_einst_regeln.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace till::zvt {

namespace {

constexpr char kDle = 0x10;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

// Built once on first use: each entry is its index shifted right eight times, XORed with 8408h
// whenever a 1 bit drops out; entry 0 stays 0.
const std::array<quint16, 256>& Tabelle()
{
    static const std::array<quint16, 256> t = [] {
        std::array<quint16, 256> r {};
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i);
            for (int b = 0; b < 8; ++b)
                c = (c & 1) ? quint16((c >> 1) ^ 0x8408) : quint16(c >> 1);
            r[std::size_t(i)] = c;
        }
        return r;
    }();
    return t;
}

// Packs digit pairs one byte each, first digit in the high nibble: "1250" gives 12h 50h. A last
// digit without a partner is dropped, so callers hand an even count.
QByteArray Bcd(const QString& ziffern)
{
    QByteArray out;
    for (qsizetype i = 0; i + 1 < ziffern.size(); i += 2)
        out += char((ziffern.at(i).digitValue() << 4) | ziffern.at(i + 1).digitValue());
    return out;
}

} // namespace

// Table-driven, one byte per step: the table entry for (low byte of crc XOR byte) XOR the crc
// shifted right by 8. An empty text gives 0.
quint16 Crc16(const QByteArray& bytes)
{
    quint16 crc = 0;
    for (const char ch : bytes)
        crc = quint16(Tabelle()[(crc ^ quint8(ch)) & 0xff] ^ (crc >> 8));
    return crc;
}

void CRC16CheckSum(const QByteArray& aSrc, quint16& nCrcLo, quint16& nCrcHi)
{
    const quint16 c = Crc16(aSrc);
    nCrcLo = c & 0xff;
    nCrcHi = c >> 8;
}

std::optional<QByteArray> BetragBcd(double betrag)
{
    if (!std::isfinite(betrag))
        return std::nullopt;
    // 12.5 gives 1250 cents, padded to "000000001250", packed to 00 00 00 00 12 50. The upper
    // bound is the most that 12 digits hold.
    const double cent = std::round(betrag * 100.0);
    if (cent < 0 || cent > 999999999999.0)
        return std::nullopt;
    return Bcd(QStringLiteral("%1").arg(qint64(cent), 12, 10, QLatin1Char('0')));
}

std::optional<QByteArray> PasswortBcd(const QString& passwort)
{
    const QString p = passwort.trimmed();
    // A non-empty answer from the check is its reason for refusing, so no BCD is made.
    if (!core::PruefeTerminalPasswort(p).isEmpty())
        return std::nullopt;
    return Bcd(p);
}

QByteArray Anmeldung(const QByteArray& pw)
{
    // The length byte 06 covers the three password bytes and the three trailing bytes, so pw is
    // expected to be three bytes long.
    return QByteArray("\x06\x00\x06", 3) + pw + QByteArray("\x00\x09\x78", 3);
}

QByteArray AutorisierungTcp(const QByteArray& betrag)
{
    // Length 07: the tag byte 04 and the six amount bytes.
    return QByteArray("\x06\x01\x07\x04", 4) + betrag;
}

QByteArray AutorisierungSeriell(const QByteArray& betrag)
{
    // Length 0A: tag 04, six amount bytes and the three trailing bytes.
    return QByteArray("\x06\x01\x0a\x04", 4) + betrag + QByteArray("\x49\x09\x78", 3);
}

QByteArray Abmeldung()
{
    return QByteArray("\x06\x02\x00", 3);
}

QByteArray Quittung()
{
    return QByteArray("\x80\x00\x00", 3);
}

QByteArray Rahmen(const QByteArray& apdu)
{
    QByteArray out;
    // Room for the six frame bytes plus a few doubled bytes; more doubling just grows the array.
    out.reserve(apdu.size() + 8);
    out += kDle;
    out += kStx;
    for (const char c : apdu) {
        out += c;
        if (c == kDle)
            out += c;
    }
    out += kDle;
    out += kEtx;
    // The checksum covers the unit as it was before doubling, plus ETX; DLE STX and the doubled
    // bytes are left out.
    const quint16 crc = Crc16(apdu + kEtx);
    // Low byte first.
    out += char(crc & 0xff);
    out += char(crc >> 8);
    return out;
}

std::optional<SeriellStueck> NaechstesSeriell(const QByteArray& p)
{
    if (p.isEmpty())
        return std::nullopt;
    SeriellStueck s;
    if (p.at(0) == kAck || p.at(0) == kNak) {
        s.art = p.at(0) == kAck ? SeriellStueck::Art::Ack : SeriellStueck::Art::Nak;
        s.laenge = 1;
        return s;
    }
    // Any other first byte is Muell (the default art); only that byte is consumed.
    if (p.at(0) != kDle) {
        s.laenge = 1;
        return s;
    }
    // A lone DLE may still become DLE STX: wait.
    if (p.size() < 2)
        return std::nullopt;
    // Only the DLE is dropped, so the next call looks at the byte after it.
    if (p.at(1) != kStx) {
        s.laenge = 1;
        return s;
    }
    QByteArray apdu;
    for (qsizetype i = 2; i < p.size(); ++i) {
        const char c = p.at(i);
        if (c != kDle) {
            apdu += c;
            continue;
        }
        // A DLE as the last byte received cannot be told apart from a doubled 10h or DLE ETX yet.
        if (i + 1 >= p.size())
            return std::nullopt;
        const char n = p.at(i + 1);
        if (n == kDle) {
            apdu += kDle;
            ++i;
            continue;
        }
        if (n == kEtx) {
            // Both checksum bytes must follow ETX.
            if (i + 3 >= p.size())
                return std::nullopt;
            const quint16 crc = quint16(quint8(p.at(i + 2)) | (quint16(quint8(p.at(i + 3))) << 8));
            s.apdu = apdu;
            // DLE, ETX and two checksum bytes: for 10 02 80 00 00 10 03 lo hi, i is 5 and laenge
            // is 9.
            s.laenge = i + 4;
            s.art = crc == Crc16(apdu + kEtx) ? SeriellStueck::Art::Einheit : SeriellStueck::Art::Kaputt;
            return s;
        }
        // DLE followed by anything else: a damaged frame, read up to here.
        s.art = SeriellStueck::Art::Kaputt;
        s.laenge = i + 2;
        return s;
    }
    // No DLE ETX yet: the frame is still incomplete.
    return std::nullopt;
}

std::optional<TcpStueck> NaechstesTcp(const QByteArray& p, bool einzelnAlsZeichen)
{
    qsizetype a = 0;
    // Leading 00 bytes are skipped and counted into laenge.
    while (a < p.size() && p.at(a) == 0)
        ++a;
    // A buffer of only 00 bytes is returned as Kaputt so the caller drops them; an empty buffer
    // gives nothing.
    if (a >= p.size()) {
        if (a == 0)
            return std::nullopt;
        TcpStueck nur;
        nur.art = TcpStueck::Art::Kaputt;
        nur.laenge = a;
        return nur;
    }
    const QByteArray rest = p.mid(a);
    TcpStueck t;
    if (rest.size() >= 2 && rest.at(0) == kDle && rest.at(1) == kStx) {
        const std::optional<SeriellStueck> s = NaechstesSeriell(rest);
        if (!s)
            return std::nullopt;
        t.art = s->art == SeriellStueck::Art::Einheit ? TcpStueck::Art::Einheit : TcpStueck::Art::Kaputt;
        t.apdu = s->apdu;
        t.laenge = a + s->laenge;
        return t;
    }
    // A lone 06 or 15 may also be the class byte of a unit still arriving, so it counts as a
    // single byte only when einzelnAlsZeichen.
    if (rest.size() == 1 && (rest.at(0) == kAck || rest.at(0) == kNak)) {
        if (!einzelnAlsZeichen)
            return std::nullopt;
        t.art = rest.at(0) == kAck ? TcpStueck::Art::Ack : TcpStueck::Art::Nak;
        t.laenge = a + 1;
        return t;
    }
    if (rest.size() < 3)
        return std::nullopt;
    qsizetype kopf = 3;
    qsizetype n = quint8(rest.at(2));
    // FF escapes to a two-byte length, low first: 06 D3 FF 2C 01 gives n = 300 with a five-byte
    // head.
    if (n == 0xff) {
        if (rest.size() < 5)
            return std::nullopt;
        n = quint8(rest.at(3)) | (qsizetype(quint8(rest.at(4))) << 8);
        kopf = 5;
    }
    if (rest.size() < kopf + n)
        return std::nullopt;
    // The unit keeps its head (class, instruction, length) as well as its data; art stays Einheit.
    t.apdu = rest.left(kopf + n);
    t.laenge = a + kopf + n;
    return t;
}

QString Spur(const QByteArray& bytes)
{
    // The registration's password: bytes 3 to 5 of the unit, framed or not.
    qsizetype von = -1;
    // von is where the password starts: 3 for a bare unit, 5 after DLE STX.
    if (bytes.startsWith(QByteArray("\x06\x00\x06", 3)))
        von = 3;
    else if (bytes.startsWith(QByteArray("\x10\x02\x06\x00\x06", 5)))
        von = 5;
    QStringList teile;
    qsizetype verdeckt = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Exactly three password bytes are masked; a doubled 10h counts as one of them but shows
        // two "**", so the trace keeps one entry per byte received.
        if (von >= 0 && i >= von && verdeckt < 3) {
            // A doubled 10h inside the framed password is part of it.
            if (von == 5 && bytes.at(i) == kDle && i + 1 < bytes.size() && bytes.at(i + 1) == kDle) {
                teile << QStringLiteral("**") << QStringLiteral("**");
                ++i;
            } else {
                teile << QStringLiteral("**");
            }
            ++verdeckt;
            continue;
        }
        teile << QStringLiteral("%1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return teile.join(QLatin1Char(' '));
}

} // namespace till::zvt
