/*
 * Lets a second start of the program act on the TOCALIS already running, through a service on the
 * session bus. The command line is turned into a Commande, and the table kOptions gives the bus
 * method to call for it. In the running copy that method ends in CommandeExterne, which works the
 * window's own buttons and answers with an empty text or the reason for a refusal. The sender
 * turns the outcome into an exit code and a line on the standard error. The service's properties
 * read the window's state at the moment they are asked.
 */
#include "mainwin/telecommande.h"

#include "platform/files/filenames.h"
#include "platform/files/instances.h"

#include <QApplication>
#include <QCoreApplication>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

using Commande = TSDIAppForm::Commande;

// Sender and service take the method name from the same row, so the name called is the name
// published.
struct Option {
    Commande commande;
    const char* option;   // on the command line
    const char* methode;  // on the bus
};

// A new Commande needs a row here and a case in CommandeExterne. The array size must match the
// rows: a spare element would hold null texts, which strcmp must not be given.
constexpr std::array<Option, 6> kOptions = {{
    {Commande::StartStop, "--start-stop", "StartStop"},
    {Commande::TInter, "--lap", "Lap"},
    {Commande::AZero, "--reset", "Reset"},
    {Commande::Chrono, "--chrono", "Chrono"},
    {Commande::Minuterie, "--minuterie", "Minuterie"},
    {Commande::Silence, "--silence", "Silence"},
}};

// A call answered at once by a window that is not blocked; a box the command itself opens
// (an unreadable countdown length) waits for its user.
constexpr int kAttenteReponseMs = 25000;
// A copy that holds its number and has not yet published its service is starting.
constexpr int kAttenteDemarrageMs = 3000;

const QString& Programme()
{
    static const QString name = QStringLiteral("TOCALIS");
    return name;
}

void Dit(const QString& text)
{
    // The converted bytes are a temporary that lives until the whole call ends, so the pointer
    // stays valid while fprintf reads it.
    std::fprintf(stderr, "TOCALIS : %s\n", text.toLocal8Bit().constData());
}

// An empty field of the display reads as 00, which keeps the four parts of Time in place: an empty
// hour with 05, 12 and 30 gives 00h 05' 12" 30.
QString Champ(const QString& field) { return field.isEmpty() ? QStringLiteral("00") : field; }

}  // namespace

const platform::RemoteAddress& AdresseTelecommande()
{
    static const platform::RemoteAddress address{QStringLiteral("org.tocalis.Tocalis"),
                                                 QStringLiteral("/org/tocalis/Tocalis"),
                                                 QStringLiteral("org.tocalis.Tocalis")};
    return address;
}

// A disabled button cannot be clicked: the command it stands for is refused, as its key is.
QString TSDIAppForm::CommandeExterne(Commande commande)
{
    // Tested before anything else, because a confirmed close destroys chrono and the cases below
    // use it.
    if (ferme_ || !chrono)
        return QStringLiteral("TOCALIS se ferme");
    // Behind a box or a dialog of the program no button can be clicked; a ring is stopped
    // from anywhere.
    if (commande != Commande::Silence && QApplication::activeModalWidget())
        return QStringLiteral("une fenêtre de TOCALIS attend une réponse");
    switch (commande) {
    case Commande::StartStop:
        StartStopBtn->click();
        break;
    case Commande::TInter:
        // An empty answer means done, so a disabled button has to be caught here; its click would
        // do nothing and still be reported as carried out.
        if (!TInterBtn->isEnabled())
            return QStringLiteral("pas de temps intermédiaire : le chrono ne tourne pas");
        TInterBtn->click();
        break;
    case Commande::AZero:
        // The reason is chosen in order: a running chrono first, then the countdown button being
        // down, and what remains is a chrono already at zero.
        if (!AZeroBtn->isEnabled())
            return chrono->Mode == Tmode::MChronoStart
                       ? QStringLiteral("pas de remise à zéro : le chrono tourne")
                   : MinutBtn->Down() ? QStringLiteral("pas de remise à zéro en minuterie")
                                      : QStringLiteral("le chrono est déjà à zéro");
        AZeroBtn->click();
        break;
    case Commande::Chrono:
        ChronoBtn->click();
        break;
    case Commande::Minuterie:
        MinutBtn->click();
        break;
    case Commande::Silence:
        chrono->StopSon();
        break;
    }
    return {};
}

// The caller owns the service returned. Its closures hold the window through a QPointer, so a call
// that arrives after the window is destroyed is refused instead of reaching a dead object.
std::unique_ptr<platform::RemoteService> PublieTelecommande(TSDIAppForm& form)
{
    QPointer<TSDIAppForm> window(&form);
    std::vector<platform::RemoteMethod> methods;
    for (const Option& option : kOptions)
        methods.push_back({QLatin1String(option.methode), [window, commande = option.commande] {
                               return window ? window->CommandeExterne(commande)
                                             : QStringLiteral("TOCALIS se ferme");
                           }});
    // Fetches chrono from the window at each question; a pointer kept from now would dangle once
    // the close has destroyed the component.
    const auto chrono = [window]() -> const Tchrono1* { return window ? window->chrono : nullptr; };
    std::vector<platform::RemoteProperty> properties = {
        {QStringLiteral("Mode"), QStringLiteral("s"),
         [chrono] {
             const Tchrono1* c = chrono();
             if (!c)
                 return QString();
             switch (c->Mode) {
             case Tmode::MREboursStop:
             case Tmode::MReboursStart:
                 return QStringLiteral("Minuterie");
             case Tmode::MHeure:
                 return QStringLiteral("Heure");
             default:
                 return QStringLiteral("Chrono");
             }
         }},
        {QStringLiteral("Running"), QStringLiteral("b"),
         [chrono] {
             const Tchrono1* c = chrono();
             // True in the two started modes, and false when stopped, when showing the time of day
             // or once chrono is gone.
             return c && (c->Mode == Tmode::MChronoStart || c->Mode == Tmode::MReboursStart);
         }},
        {QStringLiteral("Time"), QStringLiteral("s"),
         [window] {
             if (!window || !window->LabelHeure1)
                 return QString();
             const TLabelHeure& d = *window->LabelHeure1;
             return Champ(d.Heure()) + QStringLiteral("h ") + Champ(d.Min()) +
                    QStringLiteral("' ") + Champ(d.Sec()) + QStringLiteral("\" ") + Champ(d.Csec());
         }},
        {QStringLiteral("Laps"), QStringLiteral("u"),
         [chrono] {
             const Tchrono1* c = chrono();
             // Counts the times taken, not the rows: when the table is full this number goes on
             // past NbTempsEnregistres.
             return c ? uint(c->NbTempsInter) : 0u;
         }},
        // As the table's last row shows it: what a lap just taken from outside recorded.
        {QStringLiteral("LastLap"), QStringLiteral("s"),
         [window] {
             // Row 0 holds the headings, so with three times recorded the last one is in row 3.
             // Column 1 is the time itself, column 2 the interval.
             return window && window->StringGrid1 && window->NbLignes > 0
                        ? window->StringGrid1->Cells(1, window->NbLignes).trimmed()
                        : QString();
         }},
    };
    auto service = std::make_unique<platform::RemoteService>(
        AdresseTelecommande(), std::move(methods), std::move(properties));
    // Comes last, when the service already has its methods and properties to answer with.
    service->Publish();
    return service;
}

LigneDeCommande LitLigneDeCommande(int argc, char** argv)
{
    LigneDeCommande ligne;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            ligne.aide = true;
            continue;
        }
        // Any other argument is Qt's (-platform, -display...), as it always was.
        for (const Option& option : kOptions)
            if (std::strcmp(arg, option.option) == 0) {
                // Repeating one command is accepted. With "--lap --reset" erreur is set and
                // commande still ends as AZero, so erreur has to be looked at before commande.
                if (ligne.commande && *ligne.commande != option.commande)
                    ligne.erreur = QStringLiteral("une seule commande à la fois");
                ligne.commande = option.commande;
            }
    }
    return ligne;
}

// The options and exit codes are written out by hand here, so a change to kOptions or to the codes
// must be made in this text too.
QString AideLigneDeCommande()
{
    return QStringLiteral(
        "Usage : TOCALIS.EXE [commande]\n"
        "\n"
        "Sans commande, TOCALIS ouvre sa fenêtre. Une commande agit sur le TOCALIS qui\n"
        "tourne déjà pour vous dans cette session, comme son bouton ou sa touche, même\n"
        "quand une autre fenêtre a le clavier :\n"
        "  --start-stop   Départ ou Stop (Entrée) ; si aucun TOCALIS ne tourne, en ouvre un\n"
        "                 et le lance\n"
        "  --lap          temps intermédiaire (Espace), le chrono en marche\n"
        "  --reset        remise à zéro (Retour arrière), le chrono arrêté\n"
        "  --chrono       choisit le chrono (F2)\n"
        "  --minuterie    choisit la minuterie (F3)\n"
        "  --silence      arrête la sonnerie (Fin)\n"
        "  --help         cette aide\n"
        "\n"
        "Avec plusieurs TOCALIS ouverts, la commande va au dernier que vous avez activé\n"
        "(celui dont vous avez choisi la fenêtre en dernier).\n"
        "Le temps d'un --lap est lu à l'arrivée de la commande.\n"
        "\n"
        "Pour prendre un temps sans quitter la fenêtre où vous travaillez, liez une touche\n"
        "à la commande « <dossier de TOCALIS>/TOCALIS.EXE --lap » dans les raccourcis\n"
        "clavier de votre bureau.\n"
        "\n"
        "Sortie : 0 fait ; 1 refusé par TOCALIS (il dit pourquoi) ; 2 commande inconnue ;\n"
        "3 aucun TOCALIS ne tourne ; 4 le TOCALIS qui tourne ne peut être joint.\n");
}

// Returns the exit code. When ouvrir comes back true the code is also kCommandeFaite, but nothing
// has been started yet: the caller has to open the window and start it.
int EnvoieCommande(Commande commande, bool& ouvrir)
{
    ouvrir = false;
    const Option* option = nullptr;
    for (const Option& o : kOptions)
        if (o.commande == commande)
            option = &o;
    int argc = 1;
    char name[] = "TOCALIS.EXE";
    char* argv[] = {name, nullptr};
    // Lives only for this call. It is destroyed before the caller can create the application for a
    // window, since Qt allows one at a time; argc and argv are declared first because they must
    // outlive it.
    const QCoreApplication app(argc, argv);
    const QString methode = QLatin1String(option->methode);
    // The call is repeated at most once, and only after NoOwner. A command refused or left
    // unanswered is not sent again, so one --lap cannot take two times.
    platform::RemoteAnswer answer =
        platform::CallRemote(AdresseTelecommande(), methode, kAttenteReponseMs);
    // A copy that holds its number is starting, or has no bus of ours.
    if (answer.outcome == platform::RemoteOutcome::NoOwner &&
        platform::InstanceRunning(Programme()) &&
        platform::WaitForRemote(AdresseTelecommande(), kAttenteDemarrageMs))
        answer = platform::CallRemote(AdresseTelecommande(), methode, kAttenteReponseMs);
    switch (answer.outcome) {
    case platform::RemoteOutcome::Done:
        return kCommandeFaite;
    case platform::RemoteOutcome::Refused:
        Dit(QLatin1String(option->option) + QStringLiteral(" refusé : ") + answer.message);
        return kCommandeRefusee;
    case platform::RemoteOutcome::NoAnswer:
        Dit(QStringLiteral("le TOCALIS en cours ne répond pas (%1)").arg(answer.message));
        return kTocalisInjoignable;
    case platform::RemoteOutcome::NoOwner:
    case platform::RemoteOutcome::NoBus:
        break;
    }
    // A copy that runs but cannot be reached ends the matter even for --start-stop, so no second
    // window opens beside it.
    if (platform::InstanceRunning(Programme())) {
        Dit(answer.outcome == platform::RemoteOutcome::NoBus
                ? QStringLiteral("impossible de joindre le TOCALIS en cours : pas de bus de "
                                 "session (%1)")
                      .arg(answer.message)
                : QStringLiteral("le TOCALIS en cours ne peut être joint : il n'est pas sur le "
                                 "bus de cette session"));
        return kTocalisInjoignable;
    }
    if (commande == Commande::StartStop) {
        ouvrir = true;
        return kCommandeFaite;
    }
    Dit(QStringLiteral("aucun TOCALIS ne tourne (--start-stop en ouvre un)"));
    return kAucunTocalis;
}
