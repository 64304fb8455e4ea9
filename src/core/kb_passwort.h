// Operators' passwords: their stored form in KVARIABLE's KZC field and the search of the
// operator a typed password belongs to.
//
// Stored form (20 characters, doc/password_format.md):
//
//   offset 0       '$'                 marker: a digest, not a plain password
//   offset 1..5    salt                5 characters of the alphabet below (30 random bits)
//   offset 6..19   digest              14 characters: the first 84 bits of
//                                      PBKDF2-HMAC-SHA256(UTF-8 text, salt characters,
//                                      kKennwortIterationen iterations)
//
//   alphabet: "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 6 bits a
//   character, most significant bits first.
//
// Passwords entered in the operators window are letters and digits, so a KZC that begins
// with '$' and has the full length in that alphabet is a digest; anything else that is not
// blank is a plain password written by an earlier installation. A plain password is still
// accepted and replaced by its digest at the first login that finds it.
//
// The login compares a typed password in two forms, in this order over all operators:
//   form 1 (Kennwort1Form): padded with blanks to 20 characters and upper-cased;
//   form 2: the text exactly as typed (letter case counts).
// A digest is always taken of the form that found the operator; the operators window stores
// the digest of form 1. An operator row with a blank KZC has no password: it never matches a
// typed text, however many blanks that text holds.
//
// Nothing here logs or shows a password. All of it runs on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>

namespace xb {
class Table;
}

namespace core {

inline constexpr int kKennwortLaenge = 20;
inline constexpr int kKennwortIterationen = 100000;
inline constexpr QChar kKennwortMarke = QLatin1Char('$');

// The typed text padded with blanks to 20 characters and upper-cased character by character,
// so that "straße" gives "STRAßE" (a longer text is only upper-cased).
QString Kennwort1Form(const QString& eingabe);

// The stored form of text with a fresh random salt.
QString KennwortDigest(const QString& text);
// The same with the given salt (5 characters of the alphabet; anything else throws
// std::invalid_argument). For tests and for comparing.
QString KennwortDigest(const QString& text, const QString& salz);

// kzc (as stored, trailing blanks allowed) is a digest in the stored form above.
bool IstKennwortDigest(const QString& kzc);
// kzc holds no password: empty or blanks only.
bool KennwortLeer(const QString& kzc);

// The row's KZC accepts the typed text in form 1 (padded and upper-cased) or in form 2
// (exactly as typed). A blank KZC never does; a plain KZC is compared as text, a digest by
// recomputing it with its salt. A digest in form 1 is also accepted when it was taken of the
// padded text upper-cased as a whole (as digests were stored before: "STRASSE" for "straße").
bool PasstForm1(const QString& kzc, const QString& eingabe);
bool PasstForm2(const QString& kzc, const QString& eingabe);

// An operator found by a typed password.
struct BedienerTreffer {
    std::uint32_t satz = 0; // record number of the operator row; 0: none found
    QString nummer; // WERT4, trimmed
    QString name; // BEZEICH, trimmed
    QString rechte; // BEZEICH2 as stored
    explicit operator bool() const { return satz != 0; }
};

// The operator rows of KVARIABLE (type 103, not deleted) are read in record order, whatever
// tag, scope or filter the table has; its cursor, tag, scope and filter are the same
// afterwards. Requires the table open.

// Some operator has a non-blank KZC.
bool EinBedienerHatKennwort(xb::Table& kvariable);

// The operator the typed text belongs to: first the rows with KZN 0 that accept form 1, then
// any row that accepts form 2. A blank KZC is skipped. When the row held the password plain,
// it is replaced by the digest of the form that found it and posted; a row that cannot be
// written now (locked by another till) keeps its plain form until a later login.
BedienerTreffer SucheBediener(xb::Table& kvariable, const QString& eingabe);

// Some operator row other than ausserSatz would accept eingabe at the login (form 1 or 2),
// or holds a plain password that equals it but for letter case (a password set here is found
// in any letter case, so it would hide that one). A digest of an exact-case password taken
// over from an earlier installation can only be compared in its own letter case.
bool KennwortVergeben(xb::Table& kvariable, const QString& eingabe, std::uint32_t ausserSatz);

} // namespace core
