/*
 * Copies up to twelve command-line arguments into fixed slots by position, and maps parameter
 * numbers 1 to 12 onto slots 0 to 11.
 */
#include "core/start_parameters.h"

namespace core {

StartParameters StartParameters::fromArguments(const QStringList& arguments)
{
    StartParameters p;
    for (int i = 0; i < kCount && i < arguments.size(); ++i)
        p.values[std::size_t(i)] = arguments.at(i);
    return p;
}

const QString& StartParameters::at(int n) const
{
    Q_ASSERT(n >= 1 && n <= kCount);
    return values[std::size_t(n - 1)];
}

} // namespace core
