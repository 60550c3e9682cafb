// A time of day read from the masked edit: the digits of its three fields, the refusal of a
// time out of range with its warning and reset, and the regional time separator.
#include "platform/gui/maskedit.h"
#include "platform/gui/msgdlg.h"
#include "platform/gui/timeentry.h"
#include "platform/time/regional.h"

#include <QTest>

using namespace platform;

namespace {

// Types digits into a masked edit, has them read as a time of day, and checks both the value and
// what happens on refusal. Times are fractions of a day, which Hms works out for the expected
// values: 12:00:00 is 43200 / 86400 = 0.5. Before each test or row, init routes message boxes into
// boxes_; afterwards cleanup removes that hook and restores the default regional settings, so no
// row sees another's boxes or separator.
double Hms(int h, int m, int s) { return (h * 3600.0 + m * 60.0 + s) / 86400.0; }

}  // namespace

class TstTimeEntry : public QObject {
    Q_OBJECT

    QList<MessageBoxRecord> boxes_;

private slots:
    void init()
    {
        boxes_.clear();
        SetMessageBoxHook([this](const MessageBoxRecord& r) {
            boxes_.append(r);
            return int(mrOk);
        });
    }
    void cleanup()
    {
        SetMessageBoxHook({});
        SetRegional(RegionalSettings{});
    }

    void reads_data()
    {
        QTest::addColumn<QString>("typed");  // digits typed from the first position
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("refused");
        QTest::addRow("nothing typed is zero") << "" << 0.0 << false;
        // 27000 seconds out of 86400 is exactly 0.3125.
        QTest::addRow("half past seven") << "073000" << 0.3125 << false;
        QTest::addRow("last second of the day") << "235959" << Hms(23, 59, 59) << false;
        QTest::addRow("hours only, the rest blank") << "12" << Hms(12, 0, 0) << false;
        // The digit fills the first place of the hours and the second stays blank, so it reads as
        // 10 and not 1.
        QTest::addRow("one digit in a field reads as tens") << "1" << Hms(10, 0, 0) << false;
        QTest::addRow("24 h is refused") << "240000" << 0.0 << true;
        // Only one field is out of range in this row and in the next, so each limit is tested
        // alone.
        QTest::addRow("60 minutes are refused") << "126000" << 0.0 << true;
        QTest::addRow("60 seconds are refused") << "120060" << 0.0 << true;
        QTest::addRow("99 everywhere is refused") << "999999" << 0.0 << true;
    }

    void reads()
    {
        QFETCH(QString, typed);
        QFETCH(double, time);
        QFETCH(bool, refused);
        TMaskEdit edit;
        edit.SetEditMask(QStringLiteral("99h 99' 99\";1;0"));
        edit.SetEditText(QStringLiteral("  h   '   \""));
        edit.setFocus();
        // Typing has to start at the hours. The keys sent are digits only; the letters and quote
        // marks are already in the text.
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, typed);
        // Kept from before the read, to show that an accepted time leaves the text untouched.
        const QString shown = edit.EditText();

        // QCOMPARE allows doubles a tiny relative difference, but an expected 0.0 matches only
        // zero.
        QCOMPARE(ReadTimeEntry(edit), time);
        if (!refused) {
            QVERIFY(boxes_.isEmpty());
            QCOMPARE(edit.EditText(), shown);
            return;
        }
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_[0].caption, QStringLiteral("Avertissement"));
        QCOMPARE(boxes_[0].type, TMsgDlgType::mtWarning);
        QCOMPARE(boxes_[0].text, QStringLiteral("le temps saisi doit être du type 23h 59' 59\""));
        QCOMPARE(boxes_[0].text.size(), 44);
        QCOMPARE(boxes_[0].buttons, QStringList{QStringLiteral("&OK")});
        // The text is reset to agree with the zero that was returned.
        QCOMPARE(edit.EditText(), QStringLiteral("00h 00' 00\""));
    }

    // The fields are joined with the regional separator, which the parser expects.
    void otherTimeSeparator()
    {
        RegionalSettings dots;
        dots.TimeSeparator = u'.';
        // Set before the read, which joins the fields with it. The edit's own text holds no dot.
        SetRegional(dots);
        TMaskEdit edit;
        edit.SetEditMask(QStringLiteral("99h 99' 99\";1;0"));
        edit.SetEditText(QStringLiteral("07h 30' 15\""));
        QCOMPARE(ReadTimeEntry(edit), Hms(7, 30, 15));
        QVERIFY(boxes_.isEmpty());
        // A refusal must also work with the other separator, and gives exactly one box.
        edit.SetEditText(QStringLiteral("25h 00' 00\""));
        QCOMPARE(ReadTimeEntry(edit), 0.0);
        QCOMPARE(boxes_.size(), 1);
    }
};

QTEST_MAIN(TstTimeEntry)
#include "tst_timeentry.moc"
