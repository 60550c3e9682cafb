// The main window: creation, the settings file, the close, the menu and its help.
#include "mainwin/sdimain.h"

#include "dialogs/about.h"
#include "dialogs/aide.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "mainwin/forms.h"
#include "mainwin/reglages.h"
#include "platform/errors.h"
#include "platform/gui/application.h"
#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/gui/notification.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/beep.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QVariant>
#include <cstdio>

namespace {

const char* const kHelpContextProperty = "HelpContext";

// Where the window is first shown and its designed client width.
constexpr int kDesignLeft = 258;
constexpr int kDesignTop = 114;
constexpr int kDesignClientWidth = 425;

}  // namespace

TSDIAppForm::TSDIAppForm(const QString& programDir, QWidget* parent,
                         platform::Construction parts)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SDIAppForm"));
    settingsPath_ = CheminReglages(programDir);
    BuildWindow(parts);
    ConnectControls();
    BuildSonnerie();
    // KeyPreview: the window sees the keys of its widgets before they do.
    qApp->installEventFilter(this);
    platform::Guarded([this] { FormCreate(this); });

    loading_ = false;
    LabelHeure1->Loaded();
    move(kDesignLeft, kDesignTop);
    resize(kDesignClientWidth, height());
    Loaded();
}

TSDIAppForm::~TSDIAppForm()
{
    // No tick and no arrangement may reach a half-destroyed window.
    loading_ = true;
    delete chrono;
    chrono = nullptr;
    delete Timer1;
    Timer1 = nullptr;
}

void TSDIAppForm::BuildWindow(platform::Construction parts)
{
    setWindowTitle(QStringLiteral("Tocalis"));
    QPalette silver = palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        platform::SetColour(silver, role, platform::clSilver);
    platform::SetColour(silver, QPalette::WindowText, Qt::black);
    platform::SetColour(silver, QPalette::ButtonText, Qt::black);
    setPalette(silver);
    setFont(platform::MakeFont(QStringLiteral("Wide Latin"), 13));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    BuildControls(client, parts);
    BuildTable(client);
    BuildMenu();
}

QAction* TSDIAppForm::AddItem(QMenu* menu, const QString& caption, int helpContext,
                              void (TSDIAppForm::*handler)(QObject*))
{
    QAction* item = menu->addAction(caption);
    item->setProperty(kHelpContextProperty, helpContext);
    connect(item, &QAction::triggered, this,
            [this, handler, item] { platform::Guarded([&] { (this->*handler)(item); }); });
    return item;
}

void TSDIAppForm::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The menu keeps the system's font, not the window's display face.
    QFont menuFont = QApplication::font(bar);
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    bar->setFont(menuFont);

    FileMenu = bar->addAction(QStringLiteral("&Quitter"));
    FileMenu->setProperty(kHelpContextProperty, kAideAucune);
    connect(FileMenu, &QAction::triggered, this,
            [this] { platform::Guarded([this] { FileMenuClick(FileMenu); }); });

    QMenu* edition = bar->addMenu(QStringLiteral("&Edition"));
    Edition1 = edition->menuAction();
    Edition1->setProperty(kHelpContextProperty, kAideEdition);
    Copier1 = AddItem(edition, QStringLiteral("&Copier (texte)"), kAideEdition,
                      &TSDIAppForm::Copiertexte1Click);
    // The usual keys copy the table, as the item does (the table's own copy takes one cell).
    Copier1->setShortcut(QKeySequence::Copy);
    CopierNombre1 = AddItem(edition, QStringLiteral("Copier (jours)"), kAideEdition,
                            &TSDIAppForm::CopierNombre1Click);

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    Options1 = options->menuAction();
    Options1->setProperty(kHelpContextProperty, kAideMinuterie);
    Minuterie1 = AddItem(options, QStringLiteral("&Minuterie"), kAideMinuterie,
                         &TSDIAppForm::Minuterie1Click);
    Reveil = AddItem(options, QStringLiteral("&Reveil"), kAideReveil, &TSDIAppForm::ReveilClick);
    // The help has a page of its own for the preferences.
    Prfrences1 = AddItem(options, QStringLiteral("&Préférences"), kAidePreferences,
                         &TSDIAppForm::Prfrences1Click);

    QMenu* help = bar->addMenu(QStringLiteral("&Aide"));
    Help1 = help->menuAction();
    Help1->setProperty(kHelpContextProperty, kAideAucune);
    Aide1 = AddItem(help, QStringLiteral("Ai&de"), kAideAucune, &TSDIAppForm::Aide1Click);
    Aide1->setShortcut(QKeySequence(Qt::Key_F1));
    About1 = AddItem(help, QStringLiteral("&A propos..."), kAideAucune, &TSDIAppForm::About1Click);

    for (QMenu* menu : {edition, options, help})
        menu->setFont(menuFont);
}

int TSDIAppForm::HelpContextOf(const QAction* action)
{
    return action ? action->property(kHelpContextProperty).toInt() : 0;
}

// --- creation and close ---------------------------------------------------------------

void TSDIAppForm::FormCreate(QObject* /*sender*/)
{
    if (chrono)
        LitReglages(settingsPath_, *chrono);
    InitTableau();
}

void TSDIAppForm::FormCloseQuery(QObject* /*sender*/, bool& canClose)
{
    canClose =
        platform::MessageDlg(QStringLiteral("voulez vous réellement quitter l'application ?"),
                             platform::TMsgDlgType::mtInformation, platform::mbNo | platform::mbOK,
                             0) == platform::mrOk;
}

void TSDIAppForm::FormClose(QObject* /*sender*/)
{
    if (chrono)
        EcritReglages(settingsPath_, *chrono);
    ReleaseWorkingObjects();
}

// After the settings are safe: no sound may go on, and no tick may arrive from here on.
void TSDIAppForm::ReleaseWorkingObjects()
{
    if (chrono)
        chrono->StopSon();
    platform::ClearBeeps();
    delete StringGrid1;
    StringGrid1 = nullptr;
    delete chrono;
    chrono = nullptr;
    delete Timer1;
    Timer1 = nullptr;
    closed_ = true;
}

// True when the window may close. A settings file that cannot be written shows the error
// box and keeps the program running; the next request asks and tries again. Once the
// session's end is agreed, the close that ends it asks nothing: nobody may be there.
bool TSDIAppForm::CloseRequest()
{
    if (closed_)
        return true;
    if (sessionEnding_) {
        EndSession();
        ReleaseWorkingObjects();
        return true;
    }
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose)
        return false;
    try {
        FormClose(this);
    } catch (const platform::Exception& error) {
        platform::Application().ShowException(error);
        return false;
    }
    return true;
}

// The working objects stay until the program ends: a dialog that is open holds chrono.
bool TSDIAppForm::QueryEndSession()
{
    if (closed_)
        return true;
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose)
        return false;
    try {
        if (chrono)
            EcritReglages(settingsPath_, *chrono);
    } catch (const platform::Exception& error) {
        platform::Application().ShowException(error);
        return false;
    }
    sessionEnding_ = true;
    return true;
}

void TSDIAppForm::EndSession()
{
    sessionEnding_ = true;
    if (closed_ || !chrono)
        return;
    chrono->StopSon();
    platform::ClearBeeps();
    try {
        EcritReglages(settingsPath_, *chrono);
    } catch (const platform::Exception& error) {
        // Nobody is there to read a box; the old file is whole.
        std::fprintf(stderr, "Tocalis: %s\n", error.Message().toUtf8().constData());
    }
}

void TSDIAppForm::closeEvent(QCloseEvent* event)
{
    bool mayClose = false;
    platform::Guarded([&] { mayClose = CloseRequest(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

// --- menu -----------------------------------------------------------------------------

void TSDIAppForm::FileMenuClick(QObject* /*sender*/) { close(); }

void TSDIAppForm::Minuterie1Click(QObject* /*sender*/)
{
    if (MinuterieDlg)
        MinuterieDlg->ShowModal();
}

void TSDIAppForm::ReveilClick(QObject* /*sender*/)
{
    if (ReveilDlg)
        ReveilDlg->ShowModal();
}

void TSDIAppForm::Prfrences1Click(QObject* /*sender*/)
{
    if (preferencesDlg)
        preferencesDlg->ShowModal();
}

void TSDIAppForm::About1Click(QObject* /*sender*/)
{
    if (AboutBox)
        AboutBox->ShowModal();
}

void TSDIAppForm::Aide1Click(QObject* /*sender*/)
{
    platform::WinHelp(nullptr, QStringLiteral("TocaliHp.hlp>"), platform::HELP_CONTENTS, 0);
}

// F1 in one of the window's open menus: the help topic of the highlighted item, or of the
// menu when the item has none (or none is highlighted), or the contents. The shortcut
// override is taken so that Aide1's own F1 does not fire instead.
bool TSDIAppForm::MenuHelpKey(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
        return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !Edition1 ||
        (menu != Edition1->menu() && menu != Options1->menu() && menu != Help1->menu()))
        return false;
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    int context = HelpContextOf(menu->activeAction());
    if (context == 0)
        context = HelpContextOf(menu->menuAction());
    // The menus close, as the help window comes up.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    platform::Guarded([context] {
        if (context != 0)
            platform::Application().HelpContext(context);
        else
            platform::Application().HelpContents();
    });
    return true;
}
