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
#include "platform/gui/insight.h"
#include "platform/gui/msgdlg.h"
#include "platform/gui/notification.h"
#include "platform/gui/proportion.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/beep.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QVariant>

// Critical only, as the platform's categories: a settings file lost at the session's end.
Q_LOGGING_CATEGORY(lcMainwin, "tocalis.mainwin", QtCriticalMsg)

namespace {

const char* const kProprieteContexte = "HelpContext";

// Where the window is first shown and its designed client width.
constexpr int kGaucheDessin = 258;
constexpr int kHautDessin = 114;
constexpr int kLargeurClientDessin = 425;

}  // namespace

TSDIAppForm::TSDIAppForm(const QString& programDir, QWidget* parent, platform::Construction parts)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SDIAppForm"));
    cheminReglages_ = CheminReglages(programDir);
    ConstruitFenetre(parts);
    ConnecteControles();
    ConstruitSonnerie();
    ConnecteTouches();
    // The F1 of its menus, its controls hidden with the focus, the cue's paint.
    qApp->installEventFilter(this);
    platform::Guarded([this] { FormCreate(this); });

    SuitProportion();
    LabelHeure1->Loaded();
    move(kGaucheDessin, kHautDessin);
    resize(kLargeurClientDessin, height());
    Loaded();
}

TSDIAppForm::~TSDIAppForm()
{
    // No tick, no key, no arrangement and no word of its being seen (the base's
    // destructor hides it) may reach a half-destroyed window.
    apercuTouches_.reset();
    proportion_.reset();
    enVue_.reset();
    delete chrono;
    chrono = nullptr;
    delete Timer1;
    Timer1 = nullptr;
}

void TSDIAppForm::ConstruitFenetre(platform::Construction parts)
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
    ConstruitControles(client, parts);
    ConstruitTableau(client);
    ConstruitMenu();
}

QAction* TSDIAppForm::AjouteArticle(QMenu* menu, const QString& caption, int helpContext,
                                    void (TSDIAppForm::*handler)(QObject*))
{
    QAction* item = menu->addAction(caption);
    item->setProperty(kProprieteContexte, helpContext);
    platform::ConnectGuarded(item, &QAction::triggered, this,
                             [this, handler, item] { (this->*handler)(item); });
    return item;
}

void TSDIAppForm::ConstruitMenu()
{
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The menu keeps the system's font, not the window's display face.
    QFont menuFont = QApplication::font(bar);
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    bar->setFont(menuFont);

    FileMenu = bar->addAction(QStringLiteral("&Quitter"));
    FileMenu->setProperty(kProprieteContexte, kAideAucune);
    platform::ConnectGuarded(FileMenu, &QAction::triggered, this,
                             [this] { FileMenuClick(FileMenu); });

    QMenu* edition = bar->addMenu(QStringLiteral("&Edition"));
    Edition1 = edition->menuAction();
    Edition1->setProperty(kProprieteContexte, kAideEdition);
    Copier1 = AjouteArticle(edition, QStringLiteral("&Copier (texte)"), kAideEdition,
                            &TSDIAppForm::Copiertexte1Click);
    // The usual keys copy the table, as the item does (the table's own copy takes one cell).
    Copier1->setShortcut(QKeySequence::Copy);
    CopierNombre1 = AjouteArticle(edition, QStringLiteral("Copier (jours)"), kAideEdition,
                                  &TSDIAppForm::CopierNombre1Click);

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    Options1 = options->menuAction();
    Options1->setProperty(kProprieteContexte, kAideMinuterie);
    Minuterie1 = AjouteArticle(options, QStringLiteral("&Minuterie"), kAideMinuterie,
                               &TSDIAppForm::Minuterie1Click);
    Reveil =
        AjouteArticle(options, QStringLiteral("&Reveil"), kAideReveil, &TSDIAppForm::ReveilClick);
    // The help has a page of its own for the preferences.
    Prfrences1 = AjouteArticle(options, QStringLiteral("&Préférences"), kAidePreferences,
                               &TSDIAppForm::Prfrences1Click);

    QMenu* help = bar->addMenu(QStringLiteral("&Aide"));
    Help1 = help->menuAction();
    Help1->setProperty(kProprieteContexte, kAideAucune);
    Aide1 = AjouteArticle(help, QStringLiteral("Ai&de"), kAideAucune, &TSDIAppForm::Aide1Click);
    Aide1->setShortcut(QKeySequence(Qt::Key_F1));
    About1 =
        AjouteArticle(help, QStringLiteral("&A propos..."), kAideAucune, &TSDIAppForm::About1Click);

    for (QMenu* menu : {edition, options, help})
        menu->setFont(menuFont);
}

int TSDIAppForm::ContexteAide(const QAction* action)
{
    return action ? action->property(kProprieteContexte).toInt() : 0;
}

// --- creation and close ---------------------------------------------------------------

void TSDIAppForm::FormCreate(QObject* /*sender*/)
{
    if (chrono)
        LitReglages(cheminReglages_, *chrono);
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
        EcritReglages(cheminReglages_, *chrono);
    LibereObjets();
}

// After the settings are safe: no sound may go on, and no tick may arrive from here on.
void TSDIAppForm::LibereObjets()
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
    ferme_ = true;
}

// True when the window may close. A settings file that cannot be written shows the error
// box and keeps the program running; the next request asks and tries again. Once the
// session's end is agreed, the close that ends it asks nothing: nobody may be there.
bool TSDIAppForm::DemandeFermeture()
{
    if (ferme_)
        return true;
    if (finDeSession_) {
        EndSession();
        LibereObjets();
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
    if (ferme_)
        return true;
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose)
        return false;
    try {
        if (chrono)
            EcritReglages(cheminReglages_, *chrono);
    } catch (const platform::Exception& error) {
        platform::Application().ShowException(error);
        return false;
    }
    finDeSession_ = true;
    return true;
}

void TSDIAppForm::EndSession()
{
    finDeSession_ = true;
    if (ferme_ || !chrono)
        return;
    chrono->StopSon();
    platform::ClearBeeps();
    try {
        EcritReglages(cheminReglages_, *chrono);
    } catch (const platform::Exception& error) {
        // Nobody is there to read a box; the old file is whole. Said even where the traces
        // are quiet: the choices made since the start are lost.
        qCCritical(lcMainwin, "%s", qUtf8Printable(error.Message()));
    }
}

void TSDIAppForm::closeEvent(QCloseEvent* event)
{
    bool mayClose = false;
    platform::Guarded([&] { mayClose = DemandeFermeture(); });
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
bool TSDIAppForm::AideDuMenu(QObject* watched, QEvent* event)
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
    int context = ContexteAide(menu->activeAction());
    if (context == 0)
        context = ContexteAide(menu->menuAction());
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
