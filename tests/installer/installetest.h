// The installer's window on a drive table of temporary directories: C: the target drive,
// A: the "floppy", holding the six files, which is the process's current directory. Every
// box is answered by the hook and recorded; the group commands by a recorder sink.
#pragma once

#include "installer/installe.h"
#include "platform/dos/drives.h"
#include "platform/gui/drivecombo.h"
#include "platform/gui/gauge.h"
#include "platform/gui/msgdlg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>

#include <ftw.h>
#include <sys/stat.h>

namespace installe_tests {

using platform::MessageBoxRecord;

struct Recorder final : LienProgman {
    QList<QByteArray> commands;
    bool open = true;
    bool accept = true;
    int openLinks = 0;
    bool OpenLink() override
    {
        if (open)
            ++openLinks;
        return open;
    }
    bool ExecuteMacro(const QByteArray& command) override
    {
        QTEST_ASSERT(openLinks == 1);  // one conversation per command, never two at once
        commands << command;
        return accept;
    }
    void CloseLink() override { --openLinks; }
    int platformRemoved = 0;
    void PlateformeInutile() override { ++platformRemoved; }
};

// The six files with the sizes the gauge tests count on (800 bytes in all).
inline const QList<QPair<QString, int>>& Set()
{
    static const QList<QPair<QString, int>> set = {{"TOCALIS.EXE", 100}, {"TOCALIHP.HLP", 100},
                                                   {"TOCALIS.INI", 100}, {"TOCALIS.DOC", 100},
                                                   {"MINUT.WAV", 100},   {"REVEIL.WAV", 300}};
    return set;
}

class Env {
public:
    QTemporaryDir tmp;
    QString c, a, savedCwd;
    std::vector<MessageBoxRecord> boxes;
    // Answers each box; mrOk unless a test says otherwise.
    std::function<int(const MessageBoxRecord&)> answer = [](const MessageBoxRecord&) {
        return int(platform::mrOk);
    };
    Recorder* progman = nullptr;
    // The free space the window is told of, by drive number: the real one unless a test
    // says otherwise.
    TForm1::TEspaceLibre espaceLibre = &platform::dos::DiskFree;
    platform::ScopedMessageBoxHook boxHook{[this](const MessageBoxRecord& box) {
        boxes.push_back(box);
        return answer(box);
    }};
    platform::dos::ScopedDriveTable drives{platform::dos::CurrentDriveTable()};
    std::unique_ptr<TForm1> form;

    Env()
    {
        // Must be read before Floppy() below moves the process, or the destructor could not go
        // back.
        savedCwd = QDir::currentPath();
        c = tmp.path() + "/c";
        a = tmp.path() + "/a";
        QDir().mkpath(c);
        QDir().mkpath(a);
        // The fill letter comes from the length of the name: MINUT.WAV has 9 characters and is
        // filled with 'j', TOCALIS.EXE has 11 and is filled with 'l'. TOCALIS.INI and TOCALIS.DOC
        // also have 11, so these three files are identical and a mix-up between them does not show
        // in their bytes.
        for (const auto& [name, size] : Set())
            Write(a + "/" + name, QByteArray(size, char('a' + name.size() % 26)));
        Floppy(a);
    }
    ~Env()
    {
        // The form goes first, while its directories and the box hook still exist; left to the
        // member destructors it would outlive the tree. The process then leaves the tree before it
        // is removed.
        form.reset();
        QDir::setCurrent(savedCwd);
        RemoveTree(QFile::encodeName(tmp.path()));
    }

    // Removes a tree whatever its names' bytes, without following links (QDir's own removal
    // drops names that are not UTF-8).
    static void RemoveTree(const QByteArray& dir)
    {
        ::nftw(
            dir.constData(),
            [](const char* path, const struct stat* st, int type, FTW*) {
                // FTW_DEPTH gives a directory after its contents, as FTW_DP, when rmdir can
                // succeed. A directory reported any other way, such as an unreadable one, is
                // passed over with 0, because a nonzero result ends the walk; a failed rmdir or
                // unlink ends it too.
                return type == FTW_DP ? ::rmdir(path) : (S_ISDIR(st->st_mode) ? 0 : ::unlink(path));
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    // The process's current directory, on drive A:; the table is set again after the move.
    void Floppy(const QString& dir)
    {
        QDir::setCurrent(dir);
        // A: stays on the directory a even when dir is another one; only the current directory
        // follows dir.
        platform::dos::SetDriveTable({{QChar('A'), a}, {QChar('C'), c}});
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    static int ModeOf(const QString& path)
    {
        struct stat st;
        // lstat describes a link itself, not its target. The mask keeps the set-id and sticky bits
        // along with the permissions, and -1 cannot be mistaken for a mode.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        // The marker tells a file that cannot be opened from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // `programDir`: where INSTALL.EXE is taken to lie; by default the test's own directory,
    // which holds no disk.
    TForm1* Open(const QString& programDir = QString())
    {
        auto sink = std::make_unique<Recorder>();
        progman = sink.get();
        form = std::make_unique<TForm1>(
            std::move(sink), [this](std::uint8_t drive) { return espaceLibre(drive); }, programDir);
        form->show();
        QCoreApplication::processEvents();
        return form.get();
    }

    static void Click(QPushButton* button)
    {
        // A button the user could not press fails the test here, and the function returns without
        // clicking.
        QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& b : boxes)
            texts << b.text;
        return texts;
    }
    QStringList Commands() const
    {
        QStringList list;
        for (const QByteArray& c : progman->commands)
            list << QString::fromUtf8(c);
        return list;
    }
};

// The states of the dialogue, and what each shows.
enum class State { Welcome, ChoiceNew, ChoiceExisting, Installing, Uninstalling };

// Expected buttons: Continuer and Annuler in Welcome, Installer and Annuler in ChoiceNew, these
// two and Desinstaller in ChoiceExisting, Installer alone in Installing, Desinstaller alone in
// Uninstalling. The first mismatch returns from this function only, so the calling test goes on.
inline void VerifyState(TForm1* w, State state)
{
    // isHidden() looks at the widget's own flag, so the result does not depend on whether the
    // window itself is on screen.
    const auto shown = [](QWidget* c) { return !c->isHidden(); };
    const bool choosing = state == State::Welcome;
    QCOMPARE(shown(w->ButtonContinuer), choosing);
    QCOMPARE(w->DriveComboBox1->isEnabled(), choosing);
    QCOMPARE(shown(w->ButtonInstaller), state == State::ChoiceNew ||
                                            state == State::ChoiceExisting ||
                                            state == State::Installing);
    QCOMPARE(shown(w->ButtonDesinstaller),
             state == State::ChoiceExisting || state == State::Uninstalling);
    QCOMPARE(shown(w->ButtonAnnuler), state != State::Installing && state != State::Uninstalling);
    if (state == State::ChoiceNew)
        QCOMPARE(w->ButtonInstaller->text(), QStringLiteral("Installer"));
    if (state == State::ChoiceExisting) {
        QCOMPARE(w->ButtonInstaller->text(), QStringLiteral("Réinstaller"));
        QCOMPARE(w->ButtonDesinstaller->text(), QStringLiteral("Désinstaller"));
    }
    // The welcome text stays through the choices and even while uninstalling; during an
    // installation the label is not checked.
    if (state != State::Installing)
        QCOMPARE(w->InstallFait->text(),
                 QStringLiteral("Bienvenue ! choisissez le lecteur de destination et continuez"));
}

inline const QString kFini = QStringLiteral("L'installation est maintenant terminée !");
inline const QString kInterrompue =
    QStringLiteral("L'installation du programme est interrompue et risque de ne pas être complète");
inline const QString kPasDePlace = QStringLiteral("Pas assez d'espace libre sur le disque");
inline const QString kDisquette1 = QStringLiteral("introduisez la disquette n° 1 et validez");
inline const QString kRepertoire =
    QStringLiteral("impossible de supprimer le répertoire de l'application");
inline const QString kLien = QStringLiteral(
    "impossible d'utiliser le répertoire de l'application : c'est un lien symbolique");
inline const QString kEtranger = QStringLiteral(
    "impossible d'utiliser le répertoire de l'application : il appartient à un "
    "autre utilisateur ou d'autres peuvent y écrire");
inline const QString kDesinstalle = QStringLiteral("La désinstallation est maintenant terminée !");

}  // namespace installe_tests
