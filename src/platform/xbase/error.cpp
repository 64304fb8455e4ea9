#include "xbase/error.h"

namespace xb {

const char* errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::InUse: return "in use";
    case ErrorKind::RecordLocked: return "record locked";
    case ErrorKind::MissingField: return "missing field";
    case ErrorKind::UnsupportedExpression: return "unsupported expression";
    case ErrorKind::Corrupt: return "corrupt file";
    case ErrorKind::WrongPassword: return "wrong password";
    case ErrorKind::Io: return "i/o error";
    case ErrorKind::InvalidArgument: return "invalid argument";
    }
    return "error";
}

XBaseError::XBaseError(ErrorKind kind, QString table, QString detail)
    : kind_(kind), table_(std::move(table)), detail_(std::move(detail))
{
    what_ = message().toStdString();
}

QString XBaseError::message() const
{
    return QStringLiteral("%1: %2: %3").arg(QString::fromLatin1(errorKindName(kind_)), table_, detail_);
}

} // namespace xb
