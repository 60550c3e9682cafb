#include "platform/gui/winhelp.h"

#include "platform/files/filenames.h"
#include "platform/gui/msgdlg.h"
#include "platform/files/programs.h"
#include "platform/files/trusted.h"
#include "platform/logging.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

// The file `path` names, when it is one that only we (or root) could have put there.
QString TrustedHelpFile(const QString& path)
{
    if (!FileExists(path))
        return {};
    const QString found = FindFileNoCase(path);
    const QString trusted = TrustedFile(found);
    if (trusted.isEmpty())
        qCWarning(lcGui, "help file %s passed over: another user could have put it there or "
                         "changed it",
                  qUtf8Printable(found));
    return trusted;
}

}  // namespace

QString ResolveHelpFile(const QString& name)
{
    QString file = name;
    if (const qsizetype window = file.indexOf(u'>'); window >= 0)
        file.truncate(window);
    file = file.trimmed();
    if (file.isEmpty())
        return file;
    if (file.contains(u'/')) {
        const QString found = TrustedHelpFile(file);
        return found.isEmpty() ? file : found;
    }
    // The program's own help first: the current directory may be anybody's.
    const QString programDir = ProgramDir();
    for (const QString& dir : {programDir, QDir::currentPath()}) {
        const QString found = TrustedHelpFile(dir + u'/' + file);
        if (!found.isEmpty())
            return found;
    }
    // Where the program's own would be: the viewer names it as missing, and never opens a
    // bare name in a directory of its own choosing.
    return programDir + u'/' + file;
}

bool WinHelp(QWidget* /*owner*/, const QString& file, unsigned command, std::uint32_t data)
{
    if (command == HELP_QUIT)
        return true;
    QStringList args{ResolveHelpFile(file)};
    if (command == HELP_CONTEXT)
        args << QString::number(data);
    else if (command != HELP_CONTENTS)
        return false;
    if (!StartPlatformProgram(QStringLiteral("WINHELP"), args)) {
        MessageDlg(QStringLiteral("Impossible de lancer l'aide : le programme WINHELP est "
                                  "introuvable ou ne démarre pas."),
                   TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    return true;
}

}  // namespace platform
