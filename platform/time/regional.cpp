#include "platform/time/regional.h"

#include <QLocale>

namespace platform {

namespace {

RegionalSettings& Storage()
{
    static RegionalSettings settings = ReadRegionalSettings();
    return settings;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == QChar::Nbsp || c == u'\u202F'; }

// The literal text between the hour field and the minute field of a Qt time format, with
// quoting undone: "HH:mm" gives ":", "HH 'h' mm" gives " h ". Empty when either field is
// missing or they touch.
QString TextBetweenHourAndMinute(const QString& format)
{
    QString between;
    bool quoted = false;
    bool inHour = false;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {  // '' is a quote mark
                if (afterHour)
                    between += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (!quoted && (c == u'h' || c == u'H') && !afterHour) {
            inHour = true;
            continue;
        }
        if (inHour) {  // the hour field has ended
            inHour = false;
            afterHour = true;
        }
        if (!afterHour)
            continue;
        if (!quoted && c == u'm')
            return between;
        // Unquoted ASCII letters are other fields (AP, t); anything else is written as is.
        const bool field = !quoted && c.unicode() < 128 && c.isLetter();
        if (!field)
            between += c;
    }
    return {};
}

// The separator a format puts between hours and minutes: its first character there, a
// written one in preference to a blank ("HH 'h' mm" separates by "h").
QChar TimeSeparatorOf(const QString& format)
{
    const QString between = TextBetweenHourAndMinute(format);
    for (QChar c : between)
        if (!IsBlank(c) && !c.isDigit())
            return c;
    if (!between.isEmpty() && !between[0].isDigit())
        return between[0];
    return u':';
}

}  // namespace

const RegionalSettings& Regional() { return Storage(); }

void SetRegional(const RegionalSettings& settings) { Storage() = settings; }

RegionalSettings ReadRegionalSettings()
{
    RegionalSettings settings;  // the defaults stand where the locale gives nothing usable
    const QLocale locale = QLocale::system();

    // Qt gives the decimal point as a string; only a single character can stand in a number.
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && !point[0].isDigit())
        settings.DecimalSeparator = point[0];

    const QString format = locale.timeFormat(QLocale::LongFormat);
    if (!format.isEmpty()) {
        settings.LongTimeFormat = format;
        settings.TimeSeparator = TimeSeparatorOf(format);
    }
    return settings;
}

}  // namespace platform
