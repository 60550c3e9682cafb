// The help viewer's window: one help file, one topic at a time, links between topics,
// the contents and a back button.
#pragma once

#include "platform/winhelp/helpfile.h"
#include "platform/winhelp/instance.h"

#include <QMainWindow>
#include <optional>
#include <vector>

class QAction;
class QTextBrowser;
class QUrl;

namespace winhelp {

class HelpViewer : public QMainWindow {
    Q_OBJECT

public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Opens `path` at the topic `context` names (decimal, as on the command line), or at
    // the contents when `context` is empty. A context the file lacks opens the contents
    // and says so in the status bar. A file that cannot be read is reported in an error
    // box, and Open returns false.
    bool Open(const QString& path, const QString& context = {});
    // Open without the box: the text the box would show, empty when the file opened.
    QString Load(const QString& path, const QString& context = {});

    // A later request for this file: the topic `context` names (the contents when it is
    // empty), unless a request made after it is already shown; the window comes up front.
    void ShowRequest(const QString& context, winhelp::Asked asked);

    // Shows a topic, remembering the current one for Back; a missing topic leaves the
    // page as it is, says so in the status bar and returns false.
    bool ShowTopic(Context context);
    void ShowContents();
    void GoBack();

    std::optional<Context> CurrentContext() const;
    QTextBrowser* Browser() const { return browser_; }
    QAction* ContentsAction() const { return contentsAction_; }
    QAction* BackAction() const { return backAction_; }
    QAction* CloseAction() const { return closeAction_; }
    QString StatusText() const;

private:
    void Display(const Topic& topic, int page = 0);
    void ShowAsked(const QString& context, bool remember);
    void FollowLink(const QUrl& url);
    void UpdateActions();

    std::optional<HelpFile> file_;
    const Topic* current_ = nullptr;
    std::vector<Context> history_;
    QTextBrowser* browser_;
    QAction* contentsAction_;
    QAction* backAction_;
    QAction* closeAction_;
    Asked shown_;  // the request whose topic is shown
};

// The text of the box for a help file that cannot be opened.
QString OpenErrorText(const QString& path, const LoadError& error);

}  // namespace winhelp
