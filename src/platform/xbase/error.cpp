/*
 * Names error kinds, escapes raw file bytes for messages, and builds each exception's text once in
 * the constructor, so what() can hand out a C string that stays valid.
 */
#include "xbase/error.h"

namespace xb {

const char* errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::NotFound:
        return "not found";
    case ErrorKind::InUse:
        return "in use";
    case ErrorKind::RecordLocked:
        return "record locked";
    case ErrorKind::MissingField:
        return "missing field";
    case ErrorKind::UnsupportedExpression:
        return "unsupported expression";
    case ErrorKind::Corrupt:
        return "corrupt file";
    case ErrorKind::WrongPassword:
        return "wrong password";
    case ErrorKind::Io:
        return "i/o error";
    case ErrorKind::InvalidArgument:
        return "invalid argument";
    }
    // Reached only for a value outside the listed enumerators.
    return "error";
}

QString printableBytes(const char* p, qsizetype n)
{
    QString out;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        // The backslash is escaped as well, so every \x in the output marks an escaped byte; byte
        // 0x5C prints as \x5c.
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return out;
}

XBaseError::XBaseError(ErrorKind kind, QString table, QString detail)
    : kind_(kind)
    , table_(std::move(table))
    , detail_(std::move(detail))
{
    // what() returns a pointer into what_, so the text is built here once and lives as long as the
    // exception.
    what_ = message().toStdString();
}

QString XBaseError::message() const
{
    return QStringLiteral("%1: %2: %3").arg(QString::fromLatin1(errorKindName(kind_)), table_, detail_);
}

} // namespace xb
