// Commands from outside the window: `TOCALIS.EXE --lap` (and --start-stop, --reset, --chrono,
// --minuterie, --silence) act on the TOCALIS this user runs in this session, as its button or
// key would, so that a desktop shortcut or a foot switch takes a lap while another window has
// the focus. They travel over the session bus (platform/gui/remote.h): the service
// org.tocalis.Tocalis, object /org/tocalis/Tocalis, interface org.tocalis.Tocalis, with one
// method a command and a read-only state (Mode, Running, Time, Laps, LastLap), so gdbus and
// qdbus reach it too. With several copies, the one the user activated last gets the command.
#pragma once

#include "mainwin/sdimain.h"
#include "platform/gui/remote.h"

#include <memory>
#include <optional>

// Where the commands go on the bus.
const platform::RemoteAddress& AdresseTelecommande();

// The window's service on the bus; nothing is published where there is no bus.
std::unique_ptr<platform::RemoteService> PublieTelecommande(TSDIAppForm& form);

// What the command line asks for.
struct LigneDeCommande {
    std::optional<TSDIAppForm::Commande> commande;  // none: the window opens
    bool aide = false;                              // --help
    QString erreur;                                 // an option not understood
};
LigneDeCommande LitLigneDeCommande(int argc, char** argv);

// The text of --help.
QString AideLigneDeCommande();

// The exit codes of a command.
enum CodeCommande : int {
    kCommandeFaite = 0,
    kCommandeRefusee = 1,
    kCommandeInconnue = 2,
    kAucunTocalis = 3,
    kTocalisInjoignable = 4,
};

// Sends the command to the running copy and says on the standard error what went wrong.
// With no copy running, --start-stop is to be run by this process once its window is up:
// then `ouvrir` is set and the code is to be ignored.
int EnvoieCommande(TSDIAppForm::Commande commande, bool& ouvrir);
