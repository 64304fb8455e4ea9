// Typed errors of the table engine.
//
// Every failure of the engine is thrown as an XBaseError carrying one of a small
// closed set of kinds, the name of the table concerned and a detail text. A key
// that is not found on a seek is an ordinary result (false), never an error.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace xb {

enum class ErrorKind {
    NotFound, // a file that should exist does not
    InUse, // exclusive open refused: another user has the table open (or the reverse)
    RecordLocked, // another user edits this record
    MissingField, // a field named by the caller is not in the table
    UnsupportedExpression, // an expression the engine cannot parse or evaluate
    Corrupt, // bytes of a table, memo or index file do not make sense
    WrongPassword, // enciphered table opened without or with a wrong password
    Io, // the operating system refused a read, write or lock
    InvalidArgument, // the caller asked for something impossible (bad field list, no record, ...)
};

const char* errorKindName(ErrorKind kind);

// Bytes of a file for an error text: printable ASCII as it is, every other byte as \xNN.
QString printableBytes(const char* p, qsizetype n);

class XBaseError : public std::exception {
public:
    XBaseError(ErrorKind kind, QString table, QString detail);

    ErrorKind kind() const { return kind_; }
    const QString& table() const { return table_; }
    const QString& detail() const { return detail_; }
    // "<kind>: <table>: <detail>", for logs and test output.
    QString message() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    ErrorKind kind_;
    QString table_;
    QString detail_;
    std::string what_;
};

} // namespace xb
