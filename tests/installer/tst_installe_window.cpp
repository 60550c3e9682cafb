// INSTALL's window against its design, one row a control: kind, place, size, text, font,
// colours and whether it shows at start; the credit line drawn whole, its mark a real
// copyright sign; the program icon.
#include "installetest.h"

#include "platform/gui/fonts.h"

#include <QFontInfo>
#include <QPainterPath>
#include <QAbstractItemView>
#include <QRawFont>

using namespace installe_tests;

namespace {

// The expected colours shared by the control table and the window test. Teal is the ground of the
// form, the labels, the edits, the drive box and the gauge; the buttons have their own grey.
const QColor kTeal(0, 128, 128);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlack(0, 0, 0);

// The text colour and the background a control is drawn with.
QColor TextColor(QWidget* w)
{
    // The gauge reports its colours through its own accessors, so it is asked before the palette
    // is consulted; for other widgets the cast gives null and the palette decides.
    if (auto* g = qobject_cast<platform::TGauge*>(w))
        return g->TextColor();
    // Edits and combo boxes take their text colour from the Text role, labels from WindowText.
    // Reading the wrong role would compare a colour that is not on the screen.
    return w->palette().color(qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
                                  ? QPalette::Text
                                  : QPalette::WindowText);
}

QColor Background(QWidget* w)
{
    if (auto* g = qobject_cast<platform::TGauge*>(w))
        return g->BackColor();
    if (qobject_cast<QLineEdit*>(w))
        return w->palette().color(QPalette::Base);
    // The drive box ends here too: its text is read from the Text role, but its background from
    // Window, not Base as for the edits.
    return w->palette().color(QPalette::Window);
}

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TForm1* w = nullptr;

private slots:
    // Runs once, before the first init, so the substitutes are in place before a window resolves
    // its fonts; textsFit checks the face that results.
    void initTestCase() { platform::InstallFontSubstitutes(); }
    // QtTest calls this before each test and also before each data row, so the twelve rows of
    // controls each get a new Env and a new window.
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
    }
    void cleanup() { env.reset(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");  // "*" not compared
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("shown");
        const QString times = "Times New Roman", system = "System";
        const QColor face(192, 192, 192);
        QTest::addRow("Label1") << "Label1"
                                << "QLabel" << QRect(76, 16, 309, 21)
                                << "Installation/Désinstallation de Tocalis" << times << 19 << false
                                << kLime << kTeal << true;
        QTest::addRow("InstallDisque")
            << "InstallDisque"
            << "QLineEdit" << QRect(144, 44, 105, 24) << "sur le disque : " << times << 19 << false
            << kLime << kTeal << true;
        QTest::addRow("DriveComboBox1") << "DriveComboBox1"
                                        << "platform::TDriveComboBox" << QRect(256, 44, 141, 21)
                                        << "*" << times << 13 << false << kYellow << kTeal << true;
        QTest::addRow("InstallFait")
            << "InstallFait"
            << "QLineEdit" << QRect(12, 84, 405, 24)
            << "Bienvenue ! choisissez le lecteur de destination et continuez" << times << 13
            << true << kYellow << kTeal << true;
        QTest::addRow("EditFichier") << "EditFichier"
                                     << "QLineEdit" << QRect(156, 116, 241, 24) << "" << times << 13
                                     << true << kYellow << kTeal << true;
        QTest::addRow("Gauge1") << "Gauge1"
                                << "platform::TGauge" << QRect(72, 148, 293, 25) << "*" << system
                                << 13 << true << kYellow << kTeal << true;
        QTest::addRow("ButtonInstaller") << "ButtonInstaller"
                                         << "QPushButton" << QRect(40, 184, 89, 33) << "Installer"
                                         << system << 13 << false << kBlack << face << false;
        QTest::addRow("ButtonContinuer") << "ButtonContinuer"
                                         << "QPushButton" << QRect(172, 184, 89, 33) << "Continuer"
                                         << system << 13 << false << kBlack << face << true;
        QTest::addRow("ButtonDesinstaller")
            << "ButtonDesinstaller"
            << "QPushButton" << QRect(180, 184, 89, 33) << "Désinstaller" << system << 13 << false
            << kBlack << face << false;
        QTest::addRow("ButtonAnnuler") << "ButtonAnnuler"
                                       << "QPushButton" << QRect(328, 184, 89, 33) << "Annuler"
                                       << system << 13 << false << kBlack << face << true;
        // The mark in a face that has the copyright sign (see creditMark).
        QTest::addRow("Label3") << "Label3"
                                << "QLabel" << QRect(300, 236, 10, 21) << "©" << times << 13
                                << false << kBlack << kTeal << true;
        QTest::addRow("Label2") << "Label2"
                                << "QLabel" << QRect(316, 240, 96, 14) << "Les auteurs de Tocalis"
                                << times << 11 << false << kBlack << kTeal << true;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(QColor, color);
        QFETCH(QColor, background);
        QFETCH(bool, shown);
        auto* c = w->findChild<QWidget*>(name);
        QVERIFY(c);
        QCOMPARE(c->parentWidget(), w);
        QCOMPARE(QString(c->metaObject()->className()), kind);
        if (qobject_cast<QLabel*>(c)) {
            // A label grows to its text from its designed box, never smaller.
            QCOMPARE(c->pos(), place.topLeft());
            QVERIFY(c->width() >= place.width() && c->height() >= place.height());
        } else if (c == w->InstallDisque) {
            // It grows to the left to keep its text whole, its colon before the drive box.
            QCOMPARE(c->geometry().right(), place.right());
            QCOMPARE(c->geometry().top(), place.top());
            QCOMPARE(c->height(), place.height());
            QVERIFY(c->width() >= place.width());
        } else {
            QCOMPARE(c->geometry(), place);
        }
        if (text != "*") {
            const QString actual = qobject_cast<QLabel*>(c) ? qobject_cast<QLabel*>(c)->text()
                                   : qobject_cast<QLineEdit*>(c)
                                       ? qobject_cast<QLineEdit*>(c)->text()
                                       : qobject_cast<QPushButton*>(c)->text();
            QCOMPARE(actual, text);
        }
        QCOMPARE(c->font().family(), family);
        QCOMPARE(c->font().pixelSize(), pixels);
        QCOMPARE(c->font().bold(), bold);
        QCOMPARE(TextColor(c), color);
        QCOMPARE(Background(c), background);
        QCOMPARE(!c->isHidden(), shown);
        if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            QVERIFY(!edit->hasFrame());
            // Lines of text the program writes: neither typed into nor in the Tab order.
            QVERIFY(edit->isReadOnly());
            QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
        }
        if (auto* gauge = qobject_cast<platform::TGauge*>(c)) {
            QCOMPARE(gauge->Color(), QColor(128, 0, 0));
            QCOMPARE(gauge->ForeColor(), kLime);
            QCOMPARE(gauge->Progress(), 0);
        }
    }

    void windowItself()
    {
        QCOMPARE(w->windowTitle(), "Installation");
        // The same rectangle that TestFrame expects under a real window manager: 435 by 300 is the
        // size of the frame, not of the client area.
        QCOMPARE(w->frameGeometry(), QRect(199, 149, 435, 300));
        QCOMPARE(w->font().family(), "System");
        QCOMPARE(w->font().pixelSize(), 13);
        QCOMPARE(w->palette().color(QPalette::Window), kTeal);
        QVERIFY(!(w->windowFlags() & Qt::FramelessWindowHint));
        // A fixed-size window would have its maximum equal to its size.
        QVERIFY(w->maximumSize().width() > 435);  // sizeable
    }

    // The mark is a copyright sign, a ring around a C (three outlines), not the heart that
    // the Symbol face puts at the same code; the credit text is drawn whole in its box.
    void creditLine()
    {
        // A raw font is one physical face without fallback, so the sign must be in the label's own
        // face and not borrowed from another.
        const QRawFont raw = QRawFont::fromFont(w->Label3->font());
        const QList<quint32> glyphs = raw.glyphIndexesForString(w->Label3->text());
        QCOMPARE(glyphs.size(), 1);
        // Glyph 0 stands for a missing character; its placeholder box could otherwise pass for a
        // drawn sign.
        QVERIFY(glyphs[0] != 0);
        QVERIFY(raw.pathForGlyph(glyphs[0]).toSubpathPolygons().size() >= 3);
        for (QLabel* label : {w->Label3, w->Label2}) {
            const QFontMetrics m(label->font());
            QVERIFY2(m.horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->objectName()));
            QVERIFY(m.height() <= label->contentsRect().height());
            // right() is left + width - 1, so being below the width means wholly inside: by design
            // 316 + 96 - 1 = 411.
            QVERIFY(label->geometry().right() < w->width());
        }
        // Labels grow to their text, so their designed boxes alone do not prove that the two stay
        // apart.
        QVERIFY(w->Label3->geometry().right() < w->Label2->geometry().left());
    }

    void textsAreWhole_data()
    {
        QTest::addColumn<QString>("root");  // C:'s directory, below the test's own
        QTest::addColumn<bool>("outsideEveryDrive");
        QTest::addRow("short root") << "c" << false;
        QTest::addRow("long root")
            << "un répertoire au nom très long/encore un/et un autre/Téléchargements/c" << false;
        QTest::addRow("started outside every drive") << "c" << true;
    }

    // Every text whole in its box: the drive box's line, "sur le disque :", the status
    // lines while copying, wherever the disk and the drive lie.
    void textsAreWhole()
    {
        QFETCH(QString, root);
        QFETCH(bool, outsideEveryDrive);
        env.reset();
        env = std::make_unique<Env>();
        const QString c = env->tmp.path() + "/" + root;
        QVERIFY(QDir().mkpath(c));
        QString disk = env->a;
        if (outsideEveryDrive) {
            disk = env->tmp.path() + "/Téléchargements/un dossier de disque au nom long/disk";
            QVERIFY(QDir().mkpath(disk));
            for (const auto& [name, size] : Set())
                QVERIFY(QFile::copy(env->a + "/" + name, disk + "/" + name));
        }
        QDir::setCurrent(disk);
        platform::dos::SetDriveTable({{QChar('A'), env->a}, {QChar('C'), c}});
        w = env->Open();
        const auto whole = [](QLineEdit* line) {
            const QMargins m = line->textMargins();
            return QFontMetrics(line->font()).horizontalAdvance(line->text()) + m.left() +
                       m.right() <=
                   line->width();
        };
        QVERIFY(whole(w->InstallDisque));
        QVERIFY(w->InstallDisque->geometry().right() < w->DriveComboBox1->geometry().left());
        // The drive box: its letter and the end of its root always in sight, the whole root
        // in its tool tip and its list.
        const QString shown = w->DriveComboBox1->ShownText();
        QVERIFY2(shown.startsWith("C: [") && shown.endsWith("c]"), qPrintable(shown));
        QCOMPARE(w->DriveComboBox1->toolTip(), w->DriveComboBox1->currentText());
        QTest::mouseClick(w->DriveComboBox1, Qt::LeftButton);
        QVERIFY(w->DriveComboBox1->view()->width() >=
                QFontMetrics(w->DriveComboBox1->font())
                    .horizontalAdvance(w->DriveComboBox1->currentText()));
        w->DriveComboBox1->hidePopup();
        // A file of the disk that cannot be copied stops the pass at a box, in the middle of
        // the copy, with the copy's status and the file's name shown.
        QVERIFY(QFile::remove(disk + "/TOCALIS.DOC"));
        QVERIFY(QDir().mkpath(disk + "/TOCALIS.DOC"));
        QStringList seen;
        env->answer = [&](const MessageBoxRecord& box) {
            if (box.text.startsWith("impossible de copier"))
                for (QLineEdit* line : {w->InstallFait, w->EditFichier}) {
                    seen << line->text();
                    if (!whole(line) || line->font().pixelSize() < 7)
                        seen << "cut";
                }
            return int(platform::mrOk);
        };
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(seen.size(), 2);
        // Its start and its end, which reads on into the file's name, always in sight.
        QVERIFY2(seen[0].startsWith("Install copie, du disque ") &&
                     seen[0].endsWith("TOCALIS, le fichier :"),
                 qPrintable(seen.join('|')));
        QCOMPARE(seen[1], "TOCALIS.DOC");
    }

    // The title and the welcome line fit their boxes in the metric twin of Times New Roman.
    void textsFit()
    {
        // QFontInfo gives the face really used, unlike font().family(). With another face the
        // widths measured below would say nothing about the design.
        QCOMPARE(QFontInfo(w->Label1->font()).family(), "Liberation Serif");
        QVERIFY(QFontMetrics(w->Label1->font()).horizontalAdvance(w->Label1->text()) <=
                w->Label1->width());
        // Unlike a label, the edit keeps its designed 405 pixels, so a longer welcome line would
        // be cut.
        QVERIFY(QFontMetrics(w->InstallFait->font()).horizontalAdvance(w->InstallFait->text()) <=
                w->InstallFait->width());
    }

    // INSTALL has its own icon, drawn by the build, at three sizes.
    void programIcon()
    {
        const QIcon icon = w->windowIcon();
        QVERIFY(!icon.isNull());
        // Compared as a list, so the order of the sizes counts too.
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{32, 32}, {64, 64}, {128, 128}}));
        const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);  // a shape on a transparent ground
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        // Of 1024 pixels, counting faint ones: 200 or fewer would be an almost empty icon, 1000 or
        // more a nearly full square without a shape.
        QVERIFY(opaque > 200 && opaque < 1000);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_installe_window.moc"
