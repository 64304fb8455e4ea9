// Shared pieces of the system layer's tests.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace systest {

// The one QApplication of the test program (offscreen), created on first use.
void ensureApp();

// The test program started as a helper process. Helper modes (first argument):
//   --vdtest-write-args <file> <args...>  writes the args to file as one JSON array
//   --vdtest-hold-lock <lock file>        acquires a SingleInstance on the file, prints
//                                         "locked" or "refused", then waits for stdin to close
QString helperProgram();
const char* const kWriteArgs = "--vdtest-write-args";
const char* const kHoldLock = "--vdtest-hold-lock";

// Waits, processing events, until file exists or timeoutMs passed. No sleeping:
// it wakes on changes of the file's folder.
bool waitForFile(const QString& file, int timeoutMs);

} // namespace systest
