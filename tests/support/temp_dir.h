// A fresh temporary folder for one test, removed afterwards.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vdtest {

class TempDir {
public:
    TempDir();
    // Below basis instead of the system's temporary folder.
    explicit TempDir(const QString& basis);
    const QString& path() const { return path_; }
    // path() + "/" + name
    QString file(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// Runs /usr/bin/python3 (Debian's, with python3-dbf and python3-dbfread) on a script
// given as text, with args. Returns its exit code; stdout and stderr go to out and err.
int runPython(const QString& script, const QStringList& args, QString* out = nullptr, QString* err = nullptr);

} // namespace vdtest
