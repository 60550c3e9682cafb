// The proportional layout: the height follows the width (Rapport), and every control and
// most fonts are recomputed from the window's outer size whenever it is sized.
#include "mainwin/sdimain.h"

#include "platform/gui/application.h"
#include "platform/gui/decoration.h"
#include "platform/gui/fonts.h"
#include "platform/gui/placement.h"
#include "platform/gui/timeentry.h"
#include "platform/time/timevalue.h"

#include <QFontMetrics>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>

using platform::Nearest;

namespace {

// How long the height waits for a window manager that is changing the window's state.
constexpr int kAttenteEtatMs = 400;

void SetFontPoints(QWidget* widget, int points)
{
    QFont font = widget->font();
    platform::SetPointSize(font, points);
    if (font != widget->font())
        widget->setFont(font);
}

// A Wayland compositor gives a maximised or full-screen window a size that it must take
// exactly, or the connection is closed; Qt bounds that size by the window's limits before
// the window hears of its new state. So the height has no limits there: a maximised window
// keeps the compositor's size (the controls are placed for the proportion), any other is
// corrected after each resize.
void ResizeOnWayland(QWidget* window, bool maximised, int w, int h)
{
    if (window->minimumHeight() != 0 || window->maximumHeight() != QWIDGETSIZE_MAX) {
        window->setMinimumHeight(0);
        window->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (!maximised)
        window->resize(std::max(0, w), h);
}

}  // namespace

QSize TSDIAppForm::OuterSize() const { return frameGeometry().size(); }

void TSDIAppForm::Loaded()
{
    platform::Silently([this] { ProportionRule(); });
}

void TSDIAppForm::FormResize(QObject* /*sender*/) { Loaded(); }

// A window manager that maximises or restores the window tells its state, its frame and its
// size one after the other, in an order of its own, and a window resized in code meanwhile
// is no longer maximised (or is not restored). So while it may be on its way (a size that
// reaches across the screen, a new frame, a restored state) the height waits for it, a
// while at most; the controls are placed at once.
void TSDIAppForm::WaitForWindowManager()
{
    stateWait_.setSingleShot(true);
    connect(&stateWait_, &QTimer::timeout, this, &TSDIAppForm::Loaded, Qt::UniqueConnection);
    stateWait_.start(kAttenteEtatMs);
}

bool TSDIAppForm::Maximised() const
{
    return windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

void TSDIAppForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (event->spontaneous() && !Maximised()) {
        if (screen() && OuterSize().width() >= screen()->availableGeometry().width())
            WaitForWindowManager();
        else
            stateWait_.stop();  // the size it gives is the one to correct
    }
    FormResize(this);
}

void TSDIAppForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The caption tells the time: on Wayland the title bar shows it with the next frame only.
    if (event->type() == QEvent::WindowTitleChange)
        platform::ShowNewTitle(this);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (Maximised())
        stateWait_.stop();
    else
        WaitForWindowManager();
    asked_ = QSize();  // a size refused in the other state may be given in this one
    Loaded();
}

// Shown at its designed place, or as near as the screen allows.
void TSDIAppForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    Loaded();
    if (!event->spontaneous())
        platform::KeepOnScreen(this);
}

// The window manager's frame arrives after the window is shown, and changes the outer
// size without a resize of the window itself.
void TSDIAppForm::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    const QSize extra = frameGeometry().size() - geometry().size();
    if (extra == frameExtra_)
        return;
    // The first frame is the window manager's welcome, and makes the window larger; a later
    // one comes with a change of state, which the window manager places.
    const bool first = !frameExtra_.isValid() || frameExtra_ == QSize(0, 0);
    if (!first && !Maximised())
        WaitForWindowManager();
    Loaded();
    if (first)
        platform::KeepOnScreen(this);
}

// Height := Nearest(width * Rapport), the controls placed for it, and the window sized to
// it when it is not. A size asked for and refused (same width, another height) is not
// asked again until something changes: no loop against a window manager.
void TSDIAppForm::ProportionRule()
{
    if (loading_)
        return;
    const QSize outer = OuterSize();
    frameExtra_ = outer - geometry().size();
    KeepMinimumWidth();
    const int W = std::max(outer.width(), kLargeurMinimale);
    const QSize target(W, Nearest(static_cast<double>(W * Rapport)));
    PlaceControles(target.width(), target.height());
    if (outer == target) {
        asked_ = QSize();
        return;
    }
    if ((target == asked_ && outer.width() == target.width()) || stateWait_.isActive())
        return;
    asked_ = target;
    ResizeOuter(target.width(), target.height());
}

// A window manager shrinks the window only as far as its minimum, and only the window
// knows its frame: the client's minimum is the outer one less the frame.
void TSDIAppForm::KeepMinimumWidth()
{
    const int minimum = std::max(0, kLargeurMinimale - frameExtra_.width());
    if (minimumWidth() != minimum)
        setMinimumWidth(minimum);
}

// Sizes the window so that its outer size is W x H. The height is also made the only one
// the window may take, so that a window manager lets the user drag the width alone.
void TSDIAppForm::ResizeOuter(int W, int H)
{
    const QSize extra = frameGeometry().size() - geometry().size();
    const int h = std::max(0, H - extra.height());
    if (platform::CompositorPlacesWindows()) {
        ResizeOnWayland(this, Maximised(), W - extra.width(), h);
        return;
    }
    // A window resized in code is no longer maximised, and forgets the size it came from.
    // Maximised, it asks its height of the window manager through its limits alone.
    QWindow* handle = windowHandle();
    if (handle && Maximised()) {
        if (handle->minimumHeight() != h || handle->maximumHeight() != h) {
            handle->setMinimumHeight(0);
            handle->setMaximumHeight(QWIDGETSIZE_MAX);
            handle->setMinimumHeight(h);
            handle->setMaximumHeight(h);
        }
        return;
    }
    // Back from maximised, the window's own limits may differ from those last asked.
    const bool limitsAsked =
        !handle || (handle->minimumHeight() == h && handle->maximumHeight() == h);
    if (minimumHeight() != h || maximumHeight() != h || !limitsAsked) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setMinimumHeight(h);
        setMaximumHeight(h);
    }
    resize(std::max(0, W - extra.width()), h);
}

void TSDIAppForm::SetBounds(int left, int top, int width, int height)
{
    Q_UNUSED(height);
    width = std::max(width, kLargeurMinimale);
    const int H = Nearest(static_cast<double>(width * Rapport));
    PlaceControles(width, H);
    move(left, top);
    asked_ = QSize(width, H);
    ResizeOuter(width, H);
}

void TSDIAppForm::PlaceControles(int W, int H)
{
    if (!LabelHeure1 || loading_)
        return;
    // An error (a size too large for the arithmetic) ends the pass; what was placed stays.
    platform::Silently([&] {
        const int uH = Nearest(H / 60.0);
        const int mX = Nearest(W / 20.0);
        const int uW = Nearest((W - 2.0 * mX) / 7.0);
        const int uR = Nearest(static_cast<double>((H - 50) / (Rapport * 13)));
        const int fS = Nearest(7.0 * W / 200.0);
        PlaceFonts(fS);
        if (StringGrid1) {
            // From the grid's width before this pass places it.
            const int gw = StringGrid1->width();
            // The row numbers run to the component's capacity, which 6 % of the grid holds
            // only up to two digits: the column is never narrower than its widest number.
            const int numbers = StringGrid1->CellWidthFor(QString::number(kCapaciteTempsInter));
            StringGrid1->SetColWidths(0, std::max(Nearest(gw * 0.06), numbers));
            StringGrid1->SetColWidths(1, Nearest(gw * 0.4));
            StringGrid1->SetColWidths(2, Nearest(gw * 0.4));
            // Every row takes it: with a thousand rows, only when it changes.
            const int rowHeight = std::max(1, Nearest(uR * 0.7));
            if (StringGrid1->DefaultRowHeight() != rowHeight)
                StringGrid1->SetDefaultRowHeight(rowHeight);
        }
        PlaceBounds(uH, mX, uW, uR);
    });
}

void TSDIAppForm::PlaceFonts(int fS)
{
    SetFontPoints(MaskEdit1, Nearest(fS * 2.3));
    compteurPoints_ = 2 * fS;
    SetFontPoints(LabelMoyenne, fS);
    SetFontPoints(LabelMoy, fS);
    SetFontPoints(LabelAl, Nearest(fS * 0.7));
    if (StringGrid1)
        SetFontPoints(StringGrid1, Nearest(fS * 0.7));
}

// The run counter at its designed size while it fits its box; a count of more digits is
// drawn smaller, so it stays off the edit's border at every width.
void TSDIAppForm::FitCompteur()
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

void TSDIAppForm::PlaceBounds(int uH, int mX, int uW, int uR)
{
    // A window shorter than 50 pixels gives a row unit of zero or less: such sizes become
    // zero (Qt would keep a negative size), and the positions are kept as computed.
    const auto place = [](QWidget* control, int left, int top, int width, int height) {
        control->setGeometry(left, top, std::max(0, width), std::max(0, height));
    };
    place(ChronoBtn, mX, uH, 3 * uW, uR);
    place(MinutBtn, mX + ChronoBtn->width(), uH, 3 * uW, uR);
    LabelHeure1->SetBounds(mX, uH + ChronoBtn->height() + 1, std::max(0, 6 * uW),
                           std::max(0, 2 * uR));
    place(LabelAl, 2, Nearest(uR * 1.4), uW, uR);
    const int right = mX + LabelHeure1->width() + 1;
    place(StartStopBtn, right, uH, uW, uR);
    place(TInterBtn, right, uH + StartStopBtn->height(), uW, uR);
    place(AZeroBtn, right, uH + StartStopBtn->height() + TInterBtn->height(), uW, uR);
    const int below = 3 * uR + uH + 2;
    place(MaskEdit1, mX, below, Nearest(uW * 4.8), 2 * uR);
    MaskEdit1->NarrowFontToFit(platform::kTimeEntryZero);
    place(LabelRepet, mX + MaskEdit1->width(), below, Nearest(uW * 1.2), 2 * uR);
    FitCompteur();
    if (StringGrid1)
        place(StringGrid1, mX, below, 7 * uW, 5 * uR);
    place(LabelMoyenne, mX, 8 * uR + uH, 3 * uW, uR);
    place(LabelMoy, mX + LabelMoyenne->width(), 8 * uR + uH, 3 * uW, uR);
}
