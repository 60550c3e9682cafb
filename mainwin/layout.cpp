// The proportional layout: the height follows the width (Rapport), and every control and
// most fonts are recomputed from the window's outer size whenever it is sized. Disposer says
// where everything goes; platform::ProportionalHeight keeps the window manager to the height.
#include "mainwin/sdimain.h"

#include "mainwin/disposition.h"
#include "platform/gui/application.h"
#include "platform/gui/decoration.h"
#include "platform/gui/fonts.h"
#include "platform/gui/proportion.h"
#include "platform/gui/timeentry.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

namespace {

void MetPoints(QWidget* widget, int points)
{
    QFont font = widget->font();
    platform::SetPointSize(font, points);
    if (font != widget->font())
        widget->setFont(font);
}

}  // namespace

// The window is built: from now on it is arranged for its size.
void TSDIAppForm::SuitProportion()
{
    proportion_ = std::make_unique<platform::ProportionalHeight>(
        this, kLargeurMinimale, [this](int W) { return HauteurPour(W, Rapport); },
        [this](int W, int H) { PlaceControles(W, H); });
}

QSize TSDIAppForm::TailleExterieure() const { return frameGeometry().size(); }

void TSDIAppForm::Loaded()
{
    if (proportion_)
        proportion_->Apply();
}

void TSDIAppForm::FormResize(QObject* /*sender*/) { Loaded(); }

void TSDIAppForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize(this);
}

// The caption tells the time: on Wayland the title bar shows it with the next frame only.
void TSDIAppForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        platform::ShowNewTitle(this);
}

void TSDIAppForm::SetBounds(int left, int top, int width, int height)
{
    Q_UNUSED(height);
    if (proportion_)
        proportion_->SetBounds(left, top, width);
}

void TSDIAppForm::PlaceControles(int W, int H)
{
    if (!LabelHeure1 || !proportion_)
        return;
    // An error (a size too large for the arithmetic) ends the pass, before anything moves.
    platform::Silently([&] {
        const Disposition d = Disposer(W, H, Rapport, StringGrid1 ? StringGrid1->width() : 0);
        MetPoints(MaskEdit1, d.policeMaskEdit1);
        compteurPoints_ = d.policeCompteur;
        MetPoints(LabelMoyenne, d.policeMoyenne);
        MetPoints(LabelMoy, d.policeMoyenne);
        MetPoints(LabelAl, d.policeLabelAl);
        if (StringGrid1) {
            MetPoints(StringGrid1, d.policeGrille);
            // The row numbers run to the component's capacity, which 6 % of the grid holds
            // only up to two digits: the column is never narrower than its widest number.
            const int numbers = StringGrid1->CellWidthFor(QString::number(kCapaciteTempsInter));
            StringGrid1->SetColWidths(0, std::max(d.colonne0, numbers));
            StringGrid1->SetColWidths(1, d.colonnes12);
            StringGrid1->SetColWidths(2, d.colonnes12);
            // Every row takes it: with a thousand rows, only when it changes.
            if (StringGrid1->DefaultRowHeight() != d.hauteurLigne)
                StringGrid1->SetDefaultRowHeight(d.hauteurLigne);
        }
        ChronoBtn->setGeometry(d.chronoBtn);
        MinutBtn->setGeometry(d.minutBtn);
        const QRect& heure = d.labelHeure1;
        LabelHeure1->SetBounds(heure.x(), heure.y(), heure.width(), heure.height());
        LabelAl->setGeometry(d.labelAl);
        StartStopBtn->setGeometry(d.startStopBtn);
        TInterBtn->setGeometry(d.tInterBtn);
        AZeroBtn->setGeometry(d.aZeroBtn);
        MaskEdit1->setGeometry(d.maskEdit1);
        MaskEdit1->NarrowFontToFit(platform::kTimeEntryZero);
        LabelRepet->setGeometry(d.labelRepet);
        AjusteCompteur();
        if (StringGrid1)
            StringGrid1->setGeometry(d.stringGrid1);
        LabelMoyenne->setGeometry(d.labelMoyenne);
        LabelMoy->setGeometry(d.labelMoy);
    });
}

// The run counter at its designed size while it fits its box; a count of more digits is
// drawn smaller, so it stays off the edit's border at every width.
void TSDIAppForm::AjusteCompteur()
{
    QFont font = LabelRepet->font();
    platform::SetPointSize(font, compteurPoints_);
    const int room = LabelRepet->width() - kMargeCompteur;
    // Its designed caption, until the first count replaces it, keeps the designed size.
    bool count = false;
    LabelRepet->text().toUInt(&count);
    while (count && font.pixelSize() > 1 &&
           QFontMetrics(font).horizontalAdvance(LabelRepet->text()) > room)
        font.setPixelSize(font.pixelSize() - 1);
    if (font != LabelRepet->font())
        LabelRepet->setFont(font);
}
