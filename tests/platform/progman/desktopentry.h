// Reading back what PROGMAN wrote, the way a desktop reads it: keys of an entry, and the
// Exec value unescaped and split into the argument vector it starts.
#pragma once

#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing {

// Every "key=value" line of the file, in order, value unescaped as a string; lines that are
// neither a key, a group header, a comment nor empty come back with an empty key.
inline QList<QPair<QString, QString>> ReadEntry(const QString& path)
{
    QList<QPair<QString, QString>> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u'['))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            keys.append({QString(), line});
            continue;
        }
        QString value;
        const QString raw = line.mid(eq + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar e = raw[++i];
            value += e == u's'   ? QChar(u' ')
                     : e == u'n' ? QChar(u'\n')
                     : e == u't' ? QChar(u'\t')
                     : e == u'r' ? QChar(u'\r')
                                 : e;
        }
        keys.append({line.left(eq), value});
    }
    return keys;
}

inline QString Value(const QList<QPair<QString, QString>>& keys, const QString& key)
{
    for (const auto& [k, v] : keys) {
        if (k == key)
            return v;
    }
    return {};
}

// The argument vector of an unescaped Exec value; `fieldCode` is set when an unquoted or
// quoted "%x" other than "%%" would be expanded by the launcher, `bad` on a syntax fault.
inline QStringList SplitExec(const QString& exec, bool& fieldCode, bool& bad)
{
    QStringList argv;
    QString current;
    bool inQuotes = false, haveArg = false;
    fieldCode = bad = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'%') {
            if (i + 1 < exec.size() && exec[i + 1] == u'%') {
                current += u'%';
                ++i;
                haveArg = true;
            } else {
                fieldCode = true;
            }
            continue;
        }
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\') {
                if (i + 1 == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i + 1]))
                    bad = true;
                else
                    current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == u' ') {
            if (haveArg)
                argv << current;
            current.clear();
            haveArg = false;
        } else if (c == u'"') {
            inQuotes = haveArg = true;
        } else {
            // Outside quotes these would need quoting, and a shell would act on them.
            if (QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c))
                bad = true;
            current += c;
            haveArg = true;
        }
    }
    if (inQuotes)
        bad = true;
    if (haveArg)
        argv << current;
    return argv;
}

// desktop-file-validate's verdict: empty when the file passes, its complaints otherwise.
inline QString ValidateDesktopFile(const QString& path)
{
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(validate.readAll());
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0 ||
        output.contains(QStringLiteral("error:")) || output.contains(QStringLiteral("warning:")))
        return output.isEmpty() ? QStringLiteral("exit code %1").arg(validate.exitCode()) : output;
    return {};
}

}  // namespace testing
