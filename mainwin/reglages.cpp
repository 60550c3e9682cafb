#include "mainwin/reglages.h"

#include "platform/files/filenames.h"
#include "platform/files/inifile.h"

#include <QStringList>

QString CheminReglages(const QString& programDir)
{
    // With none, the installation set's own name: a second file beside it, whose case
    // alone differs, would leave one of the two unread.
    const QString found = platform::FindFileNoCase(programDir + QStringLiteral("/Tocalis.ini"));
    return found.isEmpty() ? platform::ResolveFileName(programDir + QStringLiteral("/TOCALIS.INI"))
                           : found;
}

void LitReglages(const QString& path, Tchrono1& chrono)
{
    // Read once, whatever the size of the file.
    const platform::TMemIniFile ini(path);
    for (const Reglage& r : kReglages)
        chrono.*r.propriete =
            ini.ReadBool(QString::fromLatin1(r.section), QString::fromLatin1(r.cle), r.defaut);
}

void EcritReglages(const QString& path, const Tchrono1& chrono)
{
    // Collected, then made in one replace: a kill or a full disk leaves the old file or the
    // new one, never one with a section erased and its keys not yet written.
    platform::TMemIniFile ini(path);
    QStringList sections;
    for (const Reglage& r : kReglages)
        if (!sections.contains(QString::fromLatin1(r.section)))
            sections << QString::fromLatin1(r.section);
    for (const QString& section : sections)
        ini.EraseSection(section);
    for (const Reglage& r : kReglages)
        ini.WriteBool(QString::fromLatin1(r.section), QString::fromLatin1(r.cle),
                      chrono.*r.propriete);
    ini.UpdateFile();
}
