#include "platform/gui/winhelp.h"

#include "platform/files/filenames.h"
#include "platform/gui/msgdlg.h"
#include "platform/files/programs.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString ResolveHelpFile(const QString& name)
{
    QString file = name;
    if (const qsizetype window = file.indexOf(u'>'); window >= 0)
        file.truncate(window);
    file = file.trimmed();
    if (file.isEmpty())
        return file;
    if (file.contains(u'/')) {
        const QString found = FindFileNoCase(file);
        return found.isEmpty() ? file : QFileInfo(found).absoluteFilePath();
    }
    for (const QString& dir : {QDir::currentPath(), ProgramDir()}) {
        const QString found = FindFileNoCase(dir + u'/' + file);
        if (!found.isEmpty() && QFileInfo(found).isFile())
            return QFileInfo(found).absoluteFilePath();
    }
    return file;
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
