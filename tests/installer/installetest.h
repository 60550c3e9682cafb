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

namespace installe_tests {

using platform::MessageBoxRecord;

struct Recorder final : ProgmanSink {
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
    std::unique_ptr<TForm1> form;

    Env()
    {
        savedCwd = QDir::currentPath();
        c = tmp.path() + "/c";
        a = tmp.path() + "/a";
        QDir().mkpath(c);
        QDir().mkpath(a);
        for (const auto& [name, size] : Set())
            Write(a + "/" + name, QByteArray(size, char('a' + name.size() % 26)));
        Floppy(a);
        platform::SetMessageBoxHook([this](const MessageBoxRecord& box) {
            boxes.push_back(box);
            return answer(box);
        });
    }
    ~Env()
    {
        form.reset();
        platform::SetMessageBoxHook({});
        QDir::setCurrent(savedCwd);
        platform::dos::SetDriveTable(platform::dos::DefaultDriveTable());
    }

    // The process's current directory, on drive A:; the table is set again after the move.
    void Floppy(const QString& dir)
    {
        QDir::setCurrent(dir);
        platform::dos::SetDriveTable({{QChar('A'), a}, {QChar('C'), c}});
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    TForm1* Open()
    {
        auto sink = std::make_unique<Recorder>();
        progman = sink.get();
        form = std::make_unique<TForm1>(std::move(sink));
        form->show();
        QCoreApplication::processEvents();
        return form.get();
    }

    static void Click(QPushButton* button)
    {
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

inline const QString kFini = QStringLiteral("L'installation est maintenant terminée !");
inline const QString kInterrompue =
    QStringLiteral("L'installation du programme est interrompue et risque de ne pas être complète");
inline const QString kPasDePlace = QStringLiteral("Pas assez d'espace libre sur le disque");
inline const QString kDisquette1 = QStringLiteral("introduisez la disquette n° 1 et validez");
inline const QString kRepertoire =
    QStringLiteral("impossible de supprimer le répertoire de l'application");

}  // namespace installe_tests
