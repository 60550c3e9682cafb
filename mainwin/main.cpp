// TOCALIS: the timing program. Without arguments it opens its window; with a command
// (telecommande.h) it acts on the copy that runs.
#include "mainwin/forms.h"
#include "mainwin/sdimain.h"
#include "mainwin/telecommande.h"
#include "platform/audio/tonebeep.h"
#include "platform/files/filenames.h"
#include "platform/files/instances.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmaps.h"
#include "platform/gui/firstpaint.h"
#include "platform/gui/fonts.h"
#include "platform/gui/sessionbus.h"
#include "platform/gui/sessionend.h"
#include "platform/gui/placement.h"
#include "platform/time/regional.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    const LigneDeCommande ligne = LitLigneDeCommande(argc, argv);
    if (!ligne.erreur.isEmpty() || ligne.aide) {
        if (!ligne.erreur.isEmpty())
            std::fprintf(stderr, "TOCALIS : %s\n\n", ligne.erreur.toLocal8Bit().constData());
        std::fputs(AideLigneDeCommande().toLocal8Bit().constData(),
                   ligne.erreur.isEmpty() ? stdout : stderr);
        return ligne.erreur.isEmpty() ? kCommandeFaite : kCommandeInconnue;
    }
    platform::KeepFromSilentSessionBus();  // before anything waits on it
    if (ligne.commande) {
        bool ouvrir = false;
        const int code = EnvoieCommande(*ligne.commande, ouvrir);
        if (!ouvrir)
            return code;
        // None runs: this one opens, where its menu entry starts it, beside its sounds.
        QDir::setCurrent(platform::ProgramDir());
    }
    QApplication app(argc, argv);
    platform::InstallFontSubstitutes();
    const platform::ProgramBeep beep;  // until the windows are gone and its output closed

    platform::Application().SetTitle(QStringLiteral("Tocalis"));
    // Qt appends a display name to every window title; the main window's caption is its
    // own ("Tocalis", the date, the time), so the program names itself by its icon text.
    QGuiApplication::setApplicationDisplayName(QString());
    // The Wayland app id is the id of the menu entry PROGMAN makes for us (group and item
    // TOCALIS), so that a dock ties the window to its entry; on X11 its StartupWMClass does.
    QGuiApplication::setDesktopFileName(QStringLiteral("tocalis-tocalis_tocalis"));
    platform::Application().SetHelpFile(QStringLiteral("TOCALIHP.HLP"));
    platform::Regional();  // the regional settings, read once now

    // A second copy opens in cascade from the first, not on it; its number is held to the end.
    const platform::InstanceSlot instance = platform::TakeInstanceSlot(QStringLiteral("TOCALIS"));
    // The first picture needs neither the sound probe nor the dialogs' controls.
    CreateForms(platform::ProgramDir(), platform::Construction::WhenNeeded);
    // A logout or a terminate request loses no setting (see sessionend.h).
    platform::SetSessionEndHandlers({[] { return !SDIAppForm || SDIAppForm->QueryEndSession(); },
                                     [] {
                                         if (SDIAppForm)
                                             SDIAppForm->EndSession();
                                     }});
    SDIAppForm->move(SDIAppForm->pos() + platform::CascadeOffset(instance.Index()));
    // The name shown for the minimised window and in the task list.
    SDIAppForm->setWindowIconText(platform::Application().Title());
    SDIAppForm->show();
    const std::unique_ptr<platform::RemoteService> telecommande = PublieTelecommande(*SDIAppForm);
    if (ligne.commande)
        QTimer::singleShot(0, SDIAppForm, [command = *ligne.commande] {
            if (SDIAppForm)
                SDIAppForm->CommandeExterne(command);
        });
    // The icon, for the task list and the window manager; the tone, so that the first
    // command's beep, and the clock read after it, do not wait for its library; the sound
    // card, so that a ring neither waits for its probe nor freezes the window on a server
    // that does not answer.
    platform::AfterFirstPaint(SDIAppForm, [] {
        QGuiApplication::setWindowIcon(platform::ProgramIcon());
        if (SDIAppForm && SDIAppForm->chrono)
            SDIAppForm->chrono->Sonde();
        platform::LoadToneBeep();
    });
    const int result = app.exec();

    DestroyForms();
    return result;
}
