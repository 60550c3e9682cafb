/*
 * Holds the program's title and help file in one shared object and turns exceptions into a box or
 * a log line. Guarded hands a failure to that object's ShowException, while Silently only logs it;
 * both then return false.
 */
#include "platform/gui/application.h"

#include "platform/errors.h"
#include "platform/gui/msgdlg.h"
#include "platform/gui/winhelp.h"
#include "platform/logging.h"

#include <QGuiApplication>

namespace platform {

void TApplication::SetTitle(const QString& title)
{
    title_ = title;
    // Before the Qt application exists only `title_` changes, and nothing here passes it on later.
    if (QCoreApplication::instance())
        QGuiApplication::setApplicationDisplayName(title);
}

bool TApplication::HelpContext(int context)
{
    return WinHelp(nullptr, helpFile_, HELP_CONTEXT, static_cast<std::uint32_t>(context));
}

bool TApplication::HelpContents() { return WinHelp(nullptr, helpFile_, HELP_CONTENTS, 0); }

void TApplication::ShowException(const std::exception& error)
{
    // Our own exceptions carry their text as a QString; for others what() is read as UTF-8.
    const auto* own = dynamic_cast<const Exception*>(&error);
    QString text = own ? own->Message() : QString::fromUtf8(error.what());
    if (!text.endsWith(u'.'))
        text += u'.';
    ShowErrorBox(title_, text);
}

TApplication& Application()
{
    static TApplication application;
    return application;
}

bool Guarded(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        // A second try, because an exception thrown while showing the first would otherwise leave
        // Guarded.
        try {
            Application().ShowException(error);
        } catch (...) {
            // the box itself failed: nothing more can be shown
        }
    } catch (...) {
        try {
            Application().ShowException(Exception(QStringLiteral("Erreur inconnue")));
        } catch (...) {
        }
    }
    return false;
}

bool Silently(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        qCWarning(lcGui) << "dropped:" << error.what();
    } catch (...) {
        qCWarning(lcGui) << "dropped an exception of unknown kind";
    }
    return false;
}

}  // namespace platform
