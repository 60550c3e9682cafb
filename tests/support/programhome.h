// A home of its own for a real program of the installation disk: HOME and the XDG
// directories in a temporary directory (the runtime one closed to others, as a session's
// is), a copy of the program and its help in disk/, and no sound server.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace testing_support {

class ProgramHome : public QTemporaryDir {
public:
    // Empty when everything is in place, otherwise what is not.
    QString Fill(const QString& disk, const QStringList& files = {QStringLiteral("TOCALIS.EXE"),
                                                                  QStringLiteral("TOCALIHP.HLP")})
    {
        if (!isValid())
            return QStringLiteral("no temporary directory");
        for (const char* sub : {"config", "data", "run", "disk"})
            if (!QDir(path()).mkdir(QLatin1String(sub)))
                return QStringLiteral("cannot make ") + QLatin1String(sub);
        if (::chmod(QFile::encodeName(filePath(QStringLiteral("run"))), 0700) != 0)
            return QStringLiteral("cannot close run/");
        for (const QString& name : files)
            if (!QFile::copy(disk + u'/' + name, Disk() + u'/' + name))
                return QStringLiteral("cannot copy ") + name;
        return {};
    }

    QString Disk() const { return filePath(QStringLiteral("disk")); }
    QString Program() const { return filePath(QStringLiteral("disk/TOCALIS.EXE")); }

    // The home's variables over `env`.
    QProcessEnvironment Over(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("PULSE_SERVER"), filePath(QStringLiteral("no-pulse")));
        return env;
    }
};

}  // namespace testing_support
