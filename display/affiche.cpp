#include "display/affiche.h"

#include "platform/gui/fonts.h"
#include "platform/gui/label.h"
#include "platform/time/timevalue.h"

#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr int kDefaultWidth = 185;
constexpr int kDefaultHeight = 41;
constexpr int kLeftMargin = 5;
constexpr int kTopMargin = 0;
constexpr int kCells = 15;  // three for each of the four fields, one for each mark

platform::TLabel* MakeLabel(QWidget* parent, const QString& caption)
{
    // Painted from pictures of the panel and its text, opaque: a running stopwatch shows a
    // new hundredth a hundred times a second, and would otherwise lay out and draw the text
    // and the panel behind it every time.
    auto* label = new platform::TLabel(caption, parent);
    label->setTextFormat(Qt::PlainText);  // a "<" in a text is shown, never read as markup
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAutoFillBackground(false);  // the panel's colour shows through
    return label;
}

// NUL stands for no character: Qt would draw a box for it.
QString MarkText(QChar mark) { return mark.isNull() ? QString() : QString(mark); }

}  // namespace

TLabelHeure::TLabelHeure(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    resize(kDefaultWidth, kDefaultHeight);

    const QString zero = QStringLiteral("00");
    LabelH = MakeLabel(this, zero);
    LabelM = MakeLabel(this, zero);
    LabelS = MakeLabel(this, zero);
    LabelC = MakeLabel(this, zero);
    LabelSepH = MakeLabel(this, QString(QChar(kDefautSeparateurH)));
    LabelSepM = MakeLabel(this, QString(QChar(kDefautSeparateurM)));
    LabelSepS = MakeLabel(this, QString(QChar(kDefautSeparateurS)));
    lecture_.TaitLesLabels();
    // A running field shows digits only: pictures of each digit in its place stand for its
    // hundred texts at any size.
    for (platform::TLabel* field : {LabelH, LabelM, LabelS, LabelC})
        field->KeepCharacters(QStringLiteral("0123456789"));
}

TLabelHeure::~TLabelHeure()
{
    for (platform::TLabel** label :
         {&LabelH, &LabelM, &LabelS, &LabelC, &LabelSepH, &LabelSepM, &LabelSepS}) {
        delete *label;
        *label = nullptr;
    }
}

void TLabelHeure::SetHeure(const QString& text) { SetField(FHeure, LabelH, text); }
void TLabelHeure::SetMin(const QString& text) { SetField(FMin, LabelM, text); }
void TLabelHeure::SetSec(const QString& text) { SetField(FSec, LabelS, text); }
void TLabelHeure::SetCsec(const QString& text) { SetField(FCsec, LabelC, text); }

void TLabelHeure::SetSeparateurH(QChar mark) { SetMark(FSeparateurH, LabelSepH, mark); }
void TLabelHeure::SetSeparateurM(QChar mark) { SetMark(FSeparateurM, LabelSepM, mark); }
void TLabelHeure::SetSeparateurS(QChar mark) { SetMark(FSeparateurS, LabelSepS, mark); }

void TLabelHeure::SetField(QString& field, platform::TLabel* label, const QString& text)
{
    // A field holds at most kLongueurMax characters; cutting first keeps the label and the
    // field equal, so a long text set again on every tick is not repainted every time.
    const QString kept = text.left(kLongueurMax);
    if (kept == field)
        return;
    field = kept;
    if (label != LabelC)
        lecture_.Change();
    // On the screen now, not at the next idle paint; only this label changed.
    label->ShowText(kept);
}

void TLabelHeure::SetMark(QChar& field, platform::TLabel* label, QChar mark)
{
    if (mark == field)
        return;
    field = mark;
    label->ShowText(MarkText(mark));
}

void TLabelHeure::Loaded()
{
    loading_ = false;
    PlaceLabels(width(), height());
}

void TLabelHeure::SetBounds(int left, int top, int w, int h)
{
    PlaceLabels(w, h);
    setGeometry(left, top, w, h);
}

void TLabelHeure::SetBevelLowered(bool lowered)
{
    setFrameShadow(lowered ? QFrame::Sunken : QFrame::Raised);
}

void TLabelHeure::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    PlaceLabels(width(), height());
}

void TLabelHeure::PlaceLabels(int w, int h)
{
    if (LabelH == nullptr || loading_)
        return;
    const int a = platform::Nearest((w - 2 * kLeftMargin) / static_cast<double>(kCells));
    const int rowHeight = platform::Nearest(h - 2.0 * kTopMargin);
    // One tenth of the inner width, in points.
    const int points = platform::Nearest(((w - 2.0 * kLeftMargin) * 10.0) / 100.0);
    TaillePolice =
        static_cast<std::int16_t>(std::clamp<int>(points, std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max()));
    ApplyFontSize();

    // A display too narrow for a cell gives zero or negative widths; Qt would take a negative
    // one as zero anyway, so the label simply draws nothing.
    const int wide = std::max(0, 3 * a);
    const int narrow = std::max(0, a);
    const int tall = std::max(0, rowHeight);
    LabelH->SetBounds(kLeftMargin, kTopMargin, wide, tall);
    LabelSepH->SetBounds(3 * a + kLeftMargin, kTopMargin, narrow, tall);
    LabelM->SetBounds(4 * a + kLeftMargin, kTopMargin, wide, tall);
    LabelSepM->SetBounds(7 * a + kLeftMargin, kTopMargin, narrow, tall);
    LabelS->SetBounds(8 * a + kLeftMargin, kTopMargin, wide, tall);
    LabelSepS->SetBounds(11 * a + kLeftMargin, kTopMargin, narrow, tall);
    LabelC->SetBounds(12 * a + kLeftMargin, kTopMargin, wide, tall);
}

void TLabelHeure::ApplyFontSize()
{
    const std::array<platform::TLabel*, 7> labels = {LabelH,    LabelM,    LabelS,   LabelC,
                                                     LabelSepH, LabelSepM, LabelSepS};
    if (!fontFixed_) {
        // The first layout takes the panel's font and text colour as the labels' own, as a
        // label whose font is changed stops following its parent's. The background colour
        // still follows the panel.
        fontFixed_ = true;
        QFont own = font();
        own.setResolveMask(QFont::AllPropertiesResolved);
        QPalette colours;  // only the text colour is the labels' own
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setBrush(group, QPalette::WindowText,
                             palette().brush(group, QPalette::WindowText));
        for (platform::TLabel* label : labels) {
            label->setFont(own);
            label->setPalette(colours);
        }
    }
    for (platform::TLabel* label : labels) {
        QFont sized = label->font();
        platform::SetPointSize(sized, TaillePolice);
        label->setFont(sized);
    }
}
