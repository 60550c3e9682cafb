// The clipboard export of the lap-time table: as displayed, or as numbers of days. The
// whole text is built first and placed on the clipboard in one operation; every line ends
// with CR LF, the fields are separated by tabs.
#include "mainwin/sdimain.h"

#include "platform/gui/clipboard.h"
#include "platform/time/timevalue.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

const QString kFinDeLigne = QStringLiteral("\r\n");

// Recorded times are differences of clock readings in whole hundredths; the floating-point
// sums behind them (a time of day of 0.5 plus a few seconds) leave noise in the last digits
// of the 15 written. The number written is the whole hundredths the reading stood for.
QString Jours(platform::TDateTime t)
{
    constexpr auto kCsParJour = static_cast<double>(platform::kCSecsPerDay);
    const double cs = t * kCsParJour;
    if (!std::isfinite(cs) || std::abs(cs) > 1e15)
        return platform::FloatToStr(t);
    return platform::FloatToStr(std::nearbyint(cs) / kCsParJour);
}

QString Ligne(const QString& a, const QString& b, const QString& c)
{
    return a + u'\t' + b + u'\t' + c + kFinDeLigne;
}

}  // namespace

void TSDIAppForm::Copiertexte1Click(QObject* /*sender*/)
{
    if (!StringGrid1)
        return;
    QString text;
    for (int i = 0; i <= NbLignes; ++i)
        text += Ligne(StringGrid1->Cells(0, i), StringGrid1->Cells(1, i), StringGrid1->Cells(2, i));
    platform::SetClipboardText(text);
}

void TSDIAppForm::CopierNombre1Click(QObject* /*sender*/)
{
    if (!StringGrid1 || !chrono)
        return;
    QString text =
        Ligne(StringGrid1->Cells(0, 0), StringGrid1->Cells(1, 0), StringGrid1->Cells(2, 0));
    // Entry 0 of the component's table is zero: the first interval is the first time.
    const auto& t = chrono->TabTempsInter;
    const int n = std::min<int>(NbLignes, chrono->NbTempsEnregistres());
    for (int i = 1; i <= n; ++i)
        text += Ligne(StringGrid1->Cells(0, i), Jours(t[i]), Jours(t[i] - t[i - 1]));
    platform::SetClipboardText(text);
}
