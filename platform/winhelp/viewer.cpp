/*
 * Shows one help file in a window and moves between its topics. Load puts the file in file_ and
 * resets the history, the current topic and the request mark together, since they only make sense
 * for that file. Links, the contents button and later requests go through ShowTopic, which records
 * the page being left; GoBack takes pages off that record without adding any. All of them end in
 * Display, which sets the page, title and buttons and clears the status bar, so a message has to
 * be written after it.
 */
#include "platform/winhelp/viewer.h"

#include "platform/files/filenames.h"
#include "platform/gui/msgdlg.h"

#include <QAction>
#include <QKeySequence>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>

namespace winhelp {

// The two-argument arg() fills both places in one pass, so a path that itself contains "%2" comes
// out unchanged.
QString OpenErrorText(const QString& path, const LoadError& error)
{
    switch (error.kind) {
    case HelpError::None:
    case HelpError::FileMissing:
        return QStringLiteral("Impossible d'ouvrir le fichier d'aide %1.").arg(path);
    case HelpError::Unreadable:
        return QStringLiteral("Impossible de lire le fichier d'aide %1 : %2.")
            .arg(path, error.reason);
    // Every other kind means the file was read but its content was refused.
    default:
        return QStringLiteral("Le fichier d'aide %1 n'est pas valable : %2.")
            .arg(path, error.reason);
    }
}

HelpViewer::HelpViewer(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Aide"));
    resize(640, 480);

    browser_ = new QTextBrowser(this);
    // Every link is a topic of this file: the viewer follows them itself and never lets
    // the browser fetch anything.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    browser_->document()->setDocumentMargin(12);
    setCentralWidget(browser_);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::FollowLink);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    contentsAction_ = bar->addAction(QStringLiteral("&Sommaire"), this, &HelpViewer::ShowContents);
    backAction_ = bar->addAction(QStringLiteral("&Précédent"), this, &HelpViewer::GoBack);
    backAction_->setShortcut(QKeySequence::Back);
    // Esc and Ctrl+W close the viewer, as users expect of one.
    closeAction_ = new QAction(QStringLiteral("Fermer"), this);
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(key))
            keys << key;  // the desktop's own, Ctrl+F4 on some
    }
    closeAction_->setShortcuts(keys);
    closeAction_->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);
    // The action sits in no menu or toolbar; its shortcuts work only because the window itself
    // holds it.
    addAction(closeAction_);
    statusBar();
    // Needs both toolbar actions to exist; with no file and no history yet, it disables them.
    UpdateActions();
}

bool HelpViewer::Open(const QString& path, const QString& context)
{
    const QString error = Load(path, context);
    if (!error.isEmpty())
        platform::MessageDlg(error, platform::TMsgDlgType::mtError, platform::mbOK, 0);
    return error.isEmpty();
}

QString HelpViewer::Load(const QString& path, const QString& context)
{
    if (path.isEmpty())
        return QStringLiteral("Aucun fichier d'aide n'est indiqué.");
    // Names are matched without regard to case, as the programs that start us expect.
    const QString found = platform::FindFileNoCase(path);
    // When no match is found the path goes on as given, so the loader produces the error.
    LoadResult loaded = LoadHelpFile(found.isEmpty() ? path : found);
    // A failure returns before any member changes, so a file already open stays on screen with its
    // history.
    if (!loaded.Ok())
        return OpenErrorText(path, loaded.error);
    // Replacing the file leaves current_ pointing at a topic of the old one; it must be reset
    // before anything reads it.
    file_ = std::move(loaded.file);
    history_.clear();
    current_ = nullptr;
    shown_ = ThisProcessAsked();
    Display(file_->Contents());
    ShowAsked(context, false);
    return {};
}

// `remember`: Back returns to the page shown before.
void HelpViewer::ShowAsked(const QString& context, bool remember)
{
    const std::optional<Context> wanted = ParseContext(context);
    const Topic* topic = context.isEmpty() ? &file_->Contents()
                         : wanted          ? file_->Find(*wanted)
                                           : nullptr;
    if (topic) {
        if (remember)
            ShowTopic(topic->context);
        else
            Display(*topic);
    } else {
        if (remember)
            ShowContents();
        else
            Display(file_->Contents());
        // Comes after the page is shown, because Display clears the status bar.
        statusBar()->showMessage(
            QStringLiteral("La rubrique %1 est absente de ce fichier d'aide : voici le sommaire.")
                .arg(context));
    }
}

void HelpViewer::ShowRequest(const QString& context, Asked asked)
{
    if (!file_)
        return;
    // Requests may arrive out of order: an older one leaves the page alone but still brings the
    // window forward. One that compares equal is shown.
    if (!(asked < shown_)) {
        shown_ = asked;
        ShowAsked(context, true);
    }
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

bool HelpViewer::ShowTopic(Context context)
{
    const Topic* topic = file_ ? file_->Find(context) : nullptr;
    if (!topic) {
        statusBar()->showMessage(
            QStringLiteral("La rubrique %1 est absente de ce fichier d'aide.").arg(context));
        return false;
    }
    // Showing the current topic again adds nothing: from 5, asking for 7 twice leaves only 5 in
    // the history. The push precedes Display, which overwrites current_ and sets the Back button
    // from the history.
    if (current_ && current_ != topic)
        history_.push_back(current_->context);
    Display(*topic);
    return true;
}

void HelpViewer::ShowContents()
{
    if (file_)
        ShowTopic(file_->Contents().context);
}

void HelpViewer::GoBack()
{
    // A topic of the history is always in the file: the file never changes under us.
    while (!history_.empty()) {
        const Topic* topic = file_->Find(history_.back());
        // Removed before Display so that the Back button reflects what is left: with 1 and 5
        // recorded, Back shows 5 and stays enabled for 1.
        history_.pop_back();
        if (topic) {
            Display(*topic);
            return;
        }
    }
    UpdateActions();
}

std::optional<Context> HelpViewer::CurrentContext() const
{
    if (!current_)
        return std::nullopt;
    return current_->context;
}

QString HelpViewer::StatusText() const { return statusBar()->currentMessage(); }

// Keeps the address of `topic`, which must therefore belong to file_ and not be a temporary copy.
void HelpViewer::Display(const Topic& topic, int page)
{
    current_ = &topic;
    browser_->setHtml(RenderTopicHtml(*file_, topic, page));
    setWindowTitle(QStringLiteral("Aide - %1").arg(topic.title));
    statusBar()->clearMessage();
    UpdateActions();
}

void HelpViewer::FollowLink(const QUrl& url)
{
    const std::optional<Context> context = ContextFromUrl(url);
    if (!context)
        return;
    // Another page of the topic shown is the same place for Back.
    if (current_ && current_->context == *context)
        Display(*current_, PageFromUrl(url));
    else
        ShowTopic(*context);
}

void HelpViewer::UpdateActions()
{
    contentsAction_->setEnabled(file_.has_value());
    backAction_->setEnabled(!history_.empty());
}

}  // namespace winhelp
