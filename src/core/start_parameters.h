// The command line of tellarix: twelve parameters by position.
//
// Parameter n (1 to 12) is the n-th argument after the program name; a parameter
// that is missing counts as an empty text, and an empty argument keeps its place.
// Arguments after the twelfth are not kept.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace core {

struct StartParameters {
    static constexpr int kCount = 12;

    // arguments: the command line without the program name.
    static StartParameters fromArguments(const QStringList& arguments);

    // Parameter n, 1 <= n <= kCount.
    const QString& at(int n) const;

    const QString& localFolder() const { return at(1); }
    const QString& networkFolder() const { return at(2); }
    const QString& ordaviaFolder() const { return at(3); }
    // Till number, or the mode "FILAB" or "ZENTRAL".
    const QString& tillNumber() const { return at(4); }

    std::array<QString, kCount> values;
};

} // namespace core
