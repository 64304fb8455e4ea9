/*
 * Creates each test's temporary folder from a "vdtest-XXXXXX" QTemporaryDir template and runs
 * inline python3 scripts in a child process, returning their exit code.
 */
#include "support/temp_dir.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace vdtest {

TempDir::TempDir()
    : dir_(QDir::tempPath() + QStringLiteral("/vdtest-XXXXXX"))
{
    EXPECT_TRUE(dir_.isValid());
    // A failed folder only records a test failure, so path_ is then empty and file() yields paths
    // under the root.
    path_ = dir_.path();
}

TempDir::TempDir(const QString& basis)
    : dir_(basis + QStringLiteral("/vdtest-XXXXXX"))
{
    EXPECT_TRUE(dir_.isValid());
    path_ = dir_.path();
}

QString TempDir::file(const QString& name) const
{
    return path_ + QLatin1Char('/') + name;
}

int runPython(const QString& script, const QStringList& args, QString* out, QString* err)
{
    QProcess p;
    QStringList all { QStringLiteral("-c"), script };
    all += args;
    p.start(QStringLiteral("/usr/bin/python3"), all);
    // A script running past two minutes returns -1 with its output unread.
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    // A crashed interpreter also yields -1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace vdtest
