// The card terminal's protocol (ZVT) as the till speaks it: the messages it sends, the serial
// framing with its checksum, and the reading of what the terminal sends back.
//
// Messages are application protocol units (class, instruction, length, data). On the serial
// line each travels framed as DLE STX, the unit with every 10h byte doubled, DLE ETX and the
// CRC-16 (low byte first) over the unit and ETX; the single bytes 06 (ACK) and 15 (NAK) answer
// a frame on the line. Over TCP the units travel without framing.
//
// Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace till::zvt {

// CRC-16 with the reflected CCITT polynomial 8408h, start 0, no final XOR.
quint16 Crc16(const QByteArray& bytes);
// The checksum of the text's bytes split into low and high byte.
void CRC16CheckSum(const QByteArray& aSrc, quint16& nCrcLo, quint16& nCrcHi);

// The amount in cents as 12 decimal digits packed two a byte (6 bytes BCD): 12,50 gives
// 00 00 00 00 12 50. The amount is rounded to whole cents; below 0 or above 9 999 999 999,99
// gives nothing.
std::optional<QByteArray> BetragBcd(double betrag);
// Six decimal digits as three BCD bytes; nothing for any other text.
std::optional<QByteArray> PasswortBcd(const QString& passwort);

// The messages the till sends.
QByteArray Anmeldung(const QByteArray& passwortBcd); // 06 00 06 pw pw pw 00 09 78
QByteArray AutorisierungTcp(const QByteArray& betragBcd); // 06 01 07 04 amount
QByteArray AutorisierungSeriell(const QByteArray& betragBcd); // 06 01 0A 04 amount 49 09 78
QByteArray Abmeldung(); // 06 02 00
QByteArray Quittung(); // 80 00 00

inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;

// DLE STX, the unit with every 10h byte doubled, DLE ETX, CRC low, CRC high.
QByteArray Rahmen(const QByteArray& apdu);

// What the serial reader found at the start of the received bytes.
struct SeriellStueck {
    enum class Art {
        Ack, // the single byte 06
        Nak, // the single byte 15
        Einheit, // a whole frame with a correct checksum: apdu holds the unit
        Kaputt, // a whole frame whose checksum is wrong (never to be taken as an answer)
        Muell, // a byte that begins nothing the terminal sends
    };
    Art art = Art::Muell;
    QByteArray apdu;
    qsizetype laenge = 0; // bytes consumed
};
// The first piece of the received bytes; nothing while a frame is not complete yet.
std::optional<SeriellStueck> NaechstesSeriell(const QByteArray& puffer);

// What the TCP reader found at the start of the received bytes (leading 00 bytes are skipped
// and counted in laenge).
struct TcpStueck {
    enum class Art { Einheit, Ack, Nak, Kaputt };
    Art art = Art::Einheit;
    QByteArray apdu;
    qsizetype laenge = 0;
};
// The first unit of the received bytes: by its length byte (FF: two length bytes follow, low
// first); a framed unit (DLE STX ...) is read as on the serial line. A single 06 or 15 with
// nothing after it is taken as that byte only when einzelnAlsZeichen (it stood alone for a
// whole round). Nothing while a unit is not complete yet.
std::optional<TcpStueck> NaechstesTcp(const QByteArray& puffer, bool einzelnAlsZeichen);

// The bytes as hexadecimal text, two digits and one blank a byte (upper case); the password of a
// registration (its bytes 4 to 6, framed or not) shown as "**".
QString Spur(const QByteArray& bytes);

} // namespace till::zvt
