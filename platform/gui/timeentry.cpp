#include "platform/gui/timeentry.h"

#include "platform/errors.h"
#include "platform/gui/maskedit.h"
#include "platform/gui/msgdlg.h"
#include "platform/time/regional.h"

namespace platform {
namespace {

// The fields' first positions in the displayed text: "HHh MM' SS"".
constexpr int kHoursAt = 0;
constexpr int kMinutesAt = 4;
constexpr int kSecondsAt = 8;
// The edit's text as the program read it: at most a short string's length.
constexpr int kMaxTextLength = 255;

TDateTime ParseFields(const QString& hours, const QString& minutes, const QString& seconds)
{
    const QChar sep = Regional().TimeSeparator;
    return StrToTime(hours + sep + minutes + sep + seconds);
}

}  // namespace

TDateTime ReadTimeEntry(TMaskEdit& edit)
{
    QString s = edit.EditText().left(kMaxTextLength);
    for (QChar& c : s)
        if (c < u'1' || c > u'9')
            c = u'0';
    try {
        return ParseFields(s.mid(kHoursAt, 2), s.mid(kMinutesAt, 2), s.mid(kSecondsAt, 2));
    } catch (const EConvertError&) {
        MessageDlg(QStringLiteral("le temps saisi doit être du type 23h 59' 59\""),
                   TMsgDlgType::mtWarning, mbOK, 0);
        edit.SetEditText(kTimeEntryZero);
        const QString zero = QStringLiteral("00");
        return ParseFields(zero, zero, zero);
    }
}

}  // namespace platform
