// The lap-time table and its average: a view of the times chrono has recorded.
#include "mainwin/sdimain.h"

#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "timing/timetext.h"

#include <QPalette>
#include <algorithm>

namespace {

QLabel* FaitLabelMoyenne(QWidget* parent, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(platform::MakeFont(QStringLiteral("Times New Roman"), 24, true));
    platform::SetColours(label, Qt::black);
    label->hide();
    return label;
}

}  // namespace

void TSDIAppForm::ConstruitTableau(QWidget* client)
{
    StringGrid1 = new platform::TStringGrid(client);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // The palette first: the heading cells take their colour when they are styled.
    QPalette p = StringGrid1->palette();
    for (QPalette::ColorRole role :
         {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::AlternateBase})
        platform::SetColour(p, role, platform::clSilver);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        platform::SetColour(p, role, platform::clMaroon);
    StringGrid1->setPalette(p);
    StringGrid1->setFont(platform::MakeFont(QStringLiteral("Arial"), 15, true));
    StringGrid1->SetColCount(3);
    StringGrid1->SetRowCount(kCapaciteTempsInter);  // as designed: the component's room
    StringGrid1->SetFixedCols(1);
    StringGrid1->SetFixedRows(1);
    for (int c = 0; c < 3; ++c)
        StringGrid1->SetColWidths(c, 80);
    StringGrid1->SetDefaultRowHeight(24);
    StringGrid1->hide();

    LabelMoyenne = FaitLabelMoyenne(client, "LabelMoyenne", QStringLiteral("Moyenne : "));
    LabelMoy = FaitLabelMoyenne(client, "LabelMoy", QStringLiteral("Moy"));
}

void TSDIAppForm::InitTableau()
{
    Rapport = kRapportSansTemps;
    if (StringGrid1) {
        StringGrid1->SetCells(0, 0, QStringLiteral("n°"));
        StringGrid1->SetCells(1, 0, QStringLiteral("Temps intermédiaire"));
        StringGrid1->SetCells(2, 0, QStringLiteral("Intervalle de Temps"));
    }
    if (chrono)
        chrono->ActiveAlarm = false;
    LabelAl->hide();
}

// The mean of the intervals between consecutive recorded times; the interval from the
// start to the first one takes no part. Fewer than two times: no interval, zero.
TDateTime TSDIAppForm::Moyenne() const
{
    if (!chrono)
        return 0;
    const int n = chrono->NbTempsEnregistres();
    double s = 0;
    for (int i = 2; i <= n; ++i)
        s += chrono->TabTempsInter[i] - chrono->TabTempsInter[i - 1];
    return n >= 2 ? s / (n - 1) : 0.0;
}

void TSDIAppForm::MajTableau()
{
    if (!chrono || !StringGrid1)
        return;
    // Past the component's table, its last entry stays the last row.
    const int n = chrono->NbTempsEnregistres();
    const auto& t = chrono->TabTempsInter;
    LabelMoy->setText(DureeStr(Moyenne()));
    if (n > 0) {
        Rapport = kRapportAvecTemps;
        Loaded();
        // Rows no longer backed by a recorded time are emptied; rows not yet shown are
        // filled, so the view never misses a time recorded between two refreshes.
        for (int i = n + 1; i <= NbLignes; ++i)
            for (int c = 0; c < 3; ++c)
                StringGrid1->SetCells(c, i, QString());
        const int first = std::min<int>(NbLignes + 1, n);
        NbLignes = static_cast<std::uint16_t>(n);
        StringGrid1->SetRowCount(n + 1);
        LabelMoyenne->show();
        LabelMoy->show();
        StringGrid1->show();
        for (int i = first; i <= n; ++i) {
            StringGrid1->SetCells(0, i, QString::number(i));
            StringGrid1->SetCells(1, i, DureeStr(t[i]));
            StringGrid1->SetCells(2, i, i > 1 ? DureeStr(t[i] - t[i - 1]) : QString());
        }
        StringGrid1->SetRow(StringGrid1->RowCount() - 1);
        TablePleine();
    } else {
        Rapport = kRapportSansTemps;
        Loaded();
        LabelMoyenne->hide();
        LabelMoy->hide();
        for (int i = 1; i <= NbLignes; ++i)
            for (int c = 0; c < 3; ++c)
                StringGrid1->SetCells(c, i, QString());
        NbLignes = 0;
        StringGrid1->hide();
        tablePleineDite_ = false;
    }
}

// The first time dropped: once for a table, which keeps the stop's time in its last row.
void TSDIAppForm::TablePleine()
{
    if (tablePleineDite_ || chrono->NbTempsInter <= chrono->NbTempsEnregistres())
        return;
    tablePleineDite_ = true;
    platform::MessageDlg(
        QStringLiteral("La table des temps est pleine : les temps intermédiaires suivants ne "
                       "sont pas enregistrés. Le temps à l'arrêt prendra sa dernière ligne."),
        platform::TMsgDlgType::mtInformation, platform::mbOK, 0);
}
