// The application object: its title, its help file, and the error box that every error
// reaching the application ends in. Event handlers run their work through Guarded so that
// no exception leaves a Qt event handler.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace platform {

class TApplication {
public:
    // The program's name in the task list and the caption of its error box.
    QString Title() const { return title_; }
    void SetTitle(const QString& title);

    // The help file that HelpContext and HelpContents open.
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& file) { helpFile_ = file; }

    // WinHelp with the help file: one topic by its context number, or the contents.
    bool HelpContext(int context);
    bool HelpContents();

    // The standard error box: caption Title(), error icon, the message followed by a full
    // stop (unless it already ends in one), one OK button.
    void ShowException(const std::exception& error);

private:
    QString title_;
    QString helpFile_;
};

TApplication& Application();

// Runs `work`; an exception escaping it is shown in the application's error box.
// Returns false when that happened.
bool Guarded(const std::function<void()>& work);

// Runs `work`; any exception escaping it is dropped without a box, leaving only a trace
// (tocalis.platform.gui). For the few steps that guard themselves silently (a dialog's
// activation, the window arrangement, the gauge's progress).
bool Silently(const std::function<void()>& work);

}  // namespace platform
