#include "platform/gui/label.h"

#include "platform/gui/serverpictures.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMovie>
#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

namespace platform {
namespace {

// Making a picture paints the parent; those paints change nothing the pictures show.
int composing = 0;

qsizetype Cost(const QPixmap& picture) { return qsizetype(picture.width()) * picture.height() * 4; }

}  // namespace

TLabel::TLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    WatchParent();
    UpdateStanding();
}

TLabel::~TLabel() = default;

void TLabel::ShowText(const QString& text)
{
    // QLabel::setText would also schedule a paint of its own for later; this one paints now.
    const bool off = testAttribute(Qt::WA_UpdatesDisabled);
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, off);
    if (off || ShowFromServer(text))
        return;
    repaint();
}

void TLabel::SetBounds(int left, int top, int width, int height)
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(left, top, width, height);
    setFixedSize(size());
}

int TLabel::PictureCount() const
{
    return int(pictures_.size()) + (server_ ? server_->Count() : 0);
}

qsizetype TLabel::PictureBytes() const { return bytes_ + (server_ ? server_->Bytes() : 0); }

bool TLabel::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        WatchParent();
        UpdateStanding();
        break;
    case QEvent::Polish:
    case QEvent::Show:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        UpdateStanding();
        break;
    default:
        break;
    }
    return QLabel::event(e);
}

bool TLabel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == watched_ && e->type() == QEvent::Paint && composing == 0) {
        ++panelGeneration_;  // what stands behind the label may have changed
    } else if (watched == window_ && e->type() == QEvent::Expose && behind_) {
        // The window is about to be flushed from its backing store, where this label still
        // holds an older picture than the server drew: painted first, in the same pass.
        behind_ = false;
        update();
    }
    return false;
}

void TLabel::WatchParent()
{
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = parentWidget();
    if (watched_)
        watched_->installEventFilter(this);
    ++panelGeneration_;
}

void TLabel::WatchWindow()
{
    QWindow* now = window()->windowHandle();
    if (now == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = now;
    if (window_)
        window_->installEventFilter(this);
    server_.reset();  // its pictures were made for the other window
    serverTried_ = false;
    behind_ = false;
}

bool TLabel::CanStandOpaque() const
{
    const QWidget* panel = parentWidget();
    if (!panel || !panel->autoFillBackground() ||
        !panel->palette().brush(panel->backgroundRole()).isOpaque())
        return false;
    if (!pixmap().isNull() || movie() || !picture().isNull() || graphicsEffect() ||
        testAttribute(Qt::WA_StyleSheet))
        return false;
    if (frameShape() != QFrame::NoFrame || buddy())
        return false;  // a frame's look and a mnemonic's line follow focus and hover
    if (textFormat() != Qt::PlainText &&
        (textFormat() != Qt::AutoText || Qt::mightBeRichText(text())))
        return false;
    return !(textInteractionFlags() &
             (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

void TLabel::UpdateStanding()
{
    const bool can = CanStandOpaque();
    if (can == opaque_)
        return;
    opaque_ = can;
    setAttribute(Qt::WA_OpaquePaintEvent, can);
    Forget();
    update();
}

void TLabel::Forget()
{
    pictures_.clear();
    bytes_ = 0;
    if (server_)
        server_->Clear();
}

TLabel::Look TLabel::CurrentLook() const
{
    Look look;
    look.size = size();
    look.pos = pos();
    look.dpr = devicePixelRatioF();
    look.font = font();
    look.palette = palette().cacheKey();
    look.group = int(palette().currentColorGroup());
    look.enabled = isEnabled();
    look.style = style();
    look.alignment = int(alignment());
    look.margin = margin();
    look.indent = indent();
    look.wordWrap = wordWrap();
    look.format = int(textFormat());
    look.direction = int(layoutDirection());
    look.frame = frameStyle() ^ (lineWidth() << 16) ^ (midLineWidth() << 24);
    look.contents = contentsMargins();
    look.panel = panelGeneration_;
    return look;
}

void TLabel::CheckLook()
{
    const Look now = CurrentLook();
    if (now == look_ && twin_)
        return;
    Forget();
    look_ = now;
    DressTwin();
}

void TLabel::NoteTextChange(const QString& text)
{
    if (text == lastText_ && lastChange_.isValid())
        return;
    busy_ = lastChange_.isValid() && lastChange_.elapsed() < busyMs_;
    lastChange_.start();
    lastText_ = text;
}

void TLabel::DressTwin()
{
    // A widget cannot render itself from inside its own paint event (the nested rendering
    // takes the painting away from it), so the text is drawn by a twin set up as this label.
    if (!twin_) {
        twin_ = std::make_unique<QLabel>();
        // A drawing aid, never shown: named, so that its texts tell assistive technologies
        // nothing (a QLabel without a name of its own tells of each one).
        twin_->setAccessibleName(QStringLiteral("twin"));
    }
    QLabel& t = *twin_;
    t.setAttribute(Qt::WA_DontShowOnScreen);
    t.setStyle(style());
    // Every property this label's font and colours have, inherited ones too, as the twin's
    // own: the twin has no parent to inherit from.
    QFont own = font();
    own.setResolveMask(QFont::AllPropertiesResolved);
    t.setFont(own);
    // The twin is never in a window: its Active colours are those this label paints with.
    QPalette colours = palette();
    colours.setResolveMask(~QPalette::ResolveMask(0));
    const QPalette::ColorGroup group = colours.currentColorGroup();
    if (group != QPalette::Disabled)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            colours.setBrush(QPalette::Active, QPalette::ColorRole(role),
                             colours.brush(group, QPalette::ColorRole(role)));
    t.setPalette(colours);
    t.setEnabled(isEnabled());
    t.setForegroundRole(foregroundRole());
    t.setBackgroundRole(backgroundRole());
    t.setAutoFillBackground(false);
    t.setLayoutDirection(layoutDirection());
    t.setLocale(locale());
    t.setTextFormat(textFormat());
    t.setAlignment(alignment());
    t.setMargin(margin());
    t.setIndent(indent());
    t.setWordWrap(wordWrap());
    t.setContentsMargins(contentsMargins());
    t.resize(size());
}

QPixmap TLabel::Compose(const QString& text)
{
    // A text wider or taller than the label is cut at the label's edges. Qt's rasterizer
    // gives a few edge pixels of large glyphs other values when it cuts them at the edge of
    // the device rather than at a clip inside it, as on the window's backing store; so the
    // picture is drawn on a canvas with room for the overflow, then cut out of it.
    const QFontMetrics metrics(font());
    const int advance = metrics.horizontalAdvance(text);
    const QPoint room(advance > width() ? advance - width() + metrics.height() : 0,
                      metrics.height() > height() ? metrics.height() : 0);
    const qreal dpr = devicePixelRatioF();
    QPixmap canvas((size() + QSize(2 * room.x(), 2 * room.y())) * dpr);
    canvas.setDevicePixelRatio(dpr);
    {
        QPainter painter(&canvas);
        ++composing;
        // The parent alone (no children) where the label stands, then the text over it.
        parentWidget()->render(&painter, room, QRegion(geometry()), QWidget::DrawWindowBackground);
        twin_->setText(text);
        twin_->render(&painter, room, QRegion(), QWidget::RenderFlags());
        --composing;
    }
    if (room.isNull())
        return canvas;
    QPixmap picture = canvas.copy(QRect(room * dpr, size() * dpr));
    picture.setDevicePixelRatio(dpr);
    return picture;
}

void TLabel::KeepPicture(const QString& text, const QPixmap& picture)
{
    if (!busy_ || picture.isNull())
        return;
    WatchWindow();
    if (!serverTried_ && window_ && window_->handle() && devicePixelRatioF() == 1.0) {
        serverTried_ = true;
        server_ = ServerPictures::For(window_);
    }
    if (server_) {
        if (!server_->Has(text) && server_->Bytes() + Cost(picture) <= kPictureBudget)
            server_->Keep(text, picture.toImage());
        return;
    }
    if (bytes_ + Cost(picture) <= kPictureBudget) {
        pictures_.insert(text, picture);
        bytes_ += Cost(picture);
    }
}

// The part of the label its ancestors let show (a child is cut at its parent's edges), in
// its own coordinates; empty when a widget above it covers any of it, as the server would
// draw over that widget.
static QRect ShownPart(const QWidget* label)
{
    for (const QObject* child : label->children())
        if (auto* w = qobject_cast<const QWidget*>(child); w && w->isVisible())
            return {};
    QRect area = label->rect();
    QPoint offset;  // of the label in the widget being looked at
    for (const QWidget* w = label; !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        offset += w->pos();
        const QRect inParent = area.translated(offset);
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size();
             ++i) {
            auto* s = qobject_cast<const QWidget*>(siblings[i]);
            if (s && !s->isWindow() && s->isVisible() && s->geometry().intersects(inParent))
                return {};
        }
        area &= parent->rect().translated(-offset);
    }
    return area;
}

bool TLabel::ShowFromServer(const QString& text)
{
    // Whatever makes the label unfit to stand opaque also paints it or its parent, which
    // forgets the pictures (see paintEvent); so no full check on every frame.
    if (!server_ || !opaque_ || !isVisible())
        return false;
    CheckLook();
    WatchWindow();
    if (!server_ || !server_->Has(text) || !window_ || !window_->isExposed())
        return false;
    const QRect part = ShownPart(this);
    if (part.isEmpty())
        return false;  // covered: Qt paints it, and what covers it over it
    NoteTextChange(text);
    if (!server_->Show(text, part, mapTo(window(), part.topLeft())))
        return false;
    behind_ = true;
    ++serverShows_;
    return true;
}

void TLabel::paintEvent(QPaintEvent* e)
{
    if (!opaque_) {
        QLabel::paintEvent(e);
        return;
    }
    if (!CanStandOpaque()) {
        // Something changed without telling (the parent stopped filling its background):
        // this once as Qt draws it, then transparent again and painted over the parent.
        QLabel::paintEvent(e);
        QTimer::singleShot(0, this, [this] { UpdateStanding(); });
        return;
    }
    CheckLook();
    const QString shown = text();
    NoteTextChange(shown);
    QPixmap picture = pictures_.value(shown);
    if (picture.isNull()) {
        picture = Compose(shown);
        KeepPicture(shown, picture);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

}  // namespace platform
