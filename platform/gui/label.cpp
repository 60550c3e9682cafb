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

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// Making a picture paints the parent; those paints change nothing the pictures show.
int composing = 0;

qsizetype Cost(const QPixmap& picture) { return qsizetype(picture.width()) * picture.height() * 4; }

// The box of the pixels where `image` differs from `panel` (same size and format).
QRect InkBox(const QImage& image, const QImage& panel)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(panel.constScanLine(y));
        int x = 0;
        while (x < image.width() && a[x] == b[x])
            ++x;
        if (x == image.width())
            continue;
        int last = image.width() - 1;
        while (a[last] == b[last])
            --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A piece's key among the server's pictures, apart from any text's.
QString CellKey(int place, QChar c)
{
    return QString(QChar(u'\x1')) + QChar(char16_t(u'0' + place)) + c;
}

// The columns from the first to the last where two pictures differ; (max, min) when none.
std::pair<int, int> ColumnsThatDiffer(const QImage& a, const QImage& b)
{
    const QRect box = InkBox(a, b);
    return box.isNull()
               ? std::pair{std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}
               : std::pair{box.left(), box.right()};
}

}  // namespace

TLabel::TLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    WatchParent();
    UpdateStanding();
}

TLabel::~TLabel() = default;

void TLabel::ShowText(const QString& text)
{
    // Until its text first changes, the label is drawn as a plain one over its parent: a
    // label that never changes needs no pictures, and a program's first picture none.
    if (!changed_ && text != QLabel::text()) {
        changed_ = true;
        UpdateStanding(false);
    }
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
    return int(pictures_.size()) + int(cells_.pieces.size()) + (cells_.panel.isNull() ? 0 : 1) +
           (server_ ? server_->Count() : 0);
}

qsizetype TLabel::PictureBytes() const
{
    return bytes_ + cells_.bytes + (server_ ? server_->Bytes() : 0);
}

void TLabel::KeepCharacters(const QString& characters)
{
    if (characters == characters_)
        return;
    characters_ = characters;
    Forget();
}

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

void TLabel::UpdateStanding(bool repaint)
{
    const bool can = changed_ && CanStandOpaque();
    if (can == opaque_)
        return;
    opaque_ = can;
    setAttribute(Qt::WA_OpaquePaintEvent, can);
    Forget();
    if (repaint)
        update();
}

void TLabel::Forget()
{
    pictures_.clear();
    bytes_ = 0;
    cells_ = Cells();
    onScreen_.clear();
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
    if (cells_.textsSeen < 3)
        ++cells_.textsSeen;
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
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible())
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
            if (!siblings[i]->isWidgetType())
                continue;
            auto* s = static_cast<const QWidget*>(siblings[i]);
            if (!s->isWindow() && s->isVisible() && s->geometry().intersects(inParent))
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
    if (!server_ || !window_ || !window_->isExposed())
        return false;
    const bool cells = cells_.ready && IsCellText(text);
    if (!cells && !server_->Has(text))
        return false;
    const QRect part = ShownPart(this);
    if (part.isEmpty())
        return false;  // covered: Qt paints it, and what covers it over it
    if (cells)
        return ShowCellsFromServer(text, part);
    NoteTextChange(text);
    if (!server_->Show(text, part, mapTo(window(), part.topLeft())))
        return false;
    onScreen_ = ScreenAfter(text);
    behind_ = true;
    ++serverShows_;
    return true;
}

bool TLabel::IsCellText(const QString& text) const
{
    if (characters_.isEmpty() || text.size() != 2 || !characters_.contains(text[0]) ||
        !characters_.contains(text[1]))
        return false;
    return !cells_.kerned.contains({text[0], text[1]});
}

// Texts of two characters of the same width, not kerned, are laid out alike: the character
// in each place at the same position whatever the other is. Where no character's ink in
// the first place reaches the column where the second place's ink may begin, the pixels on
// each side of that column depend on the character of that place only: the pieces of a
// character are cut from a text of it beside a reference character.
void TLabel::BuildCells()
{
    cells_ = Cells{.textsSeen = cells_.textsSeen};
    cells_.tried = true;
    if (devicePixelRatioF() != 1.0 || width() <= 0 || height() <= 0)
        return;
    const QFontMetricsF metrics(font());
    const qreal advance = metrics.horizontalAdvance(characters_.front());
    for (QChar a : characters_) {
        if (metrics.horizontalAdvance(a) != advance)
            return;
        for (QChar b : characters_)
            if (metrics.horizontalAdvance(QString(a) + b) != 2 * advance)
                cells_.kerned.append({a, b});
    }
    // The reference: kerned with no character, itself included.
    const auto reference = std::find_if(characters_.cbegin(), characters_.cend(), [&](QChar r) {
        return std::none_of(cells_.kerned.cbegin(), cells_.kerned.cend(),
                            [r](const auto& pair) { return pair.first == r || pair.second == r; });
    });
    if (reference == characters_.cend())
        return;
    const QChar r = *reference;
    const auto draw = [this](const QString& text) {
        return Compose(text).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage panel = draw(QString());
    const QImage both = draw(QString(2, r));
    QRect ink = InkBox(both, panel);  // of every text drawn, kerned ones too
    if (ink.isNull())
        return;
    // The reference's second glyph is its first moved on by the advance; drawn a fraction
    // of a pixel elsewhere, each edge of its ink moves by the whole pixels below or above.
    // So its first glyph's ink ends at most `shift` before the text's ink ends, and its
    // second's begins at least `shift` after the text's begins.
    const int shift = int(std::floor(advance));
    int firstEnds = ink.right() - shift;
    int secondBegins = ink.left() + shift;
    // Another character in a place changes the pixels of its ink, and of the reference's
    // ink there, no others: where the two differ, and where the reference's ink lies,
    // bound that character's ink.
    QHash<QChar, QImage> firsts,
        seconds;  // the character in that place, the reference in the other
    firsts.insert(r, both);
    seconds.insert(r, both);
    for (QChar c : characters_) {
        if (c == r)
            continue;
        const QImage first = draw(QString(c) + r);
        const QImage second = draw(QString(r) + c);
        firstEnds = std::max(firstEnds, ColumnsThatDiffer(first, both).second);
        secondBegins = std::min(secondBegins, ColumnsThatDiffer(second, both).first);
        ink |= InkBox(first, panel) | InkBox(second, panel);
        firsts.insert(c, first);
        seconds.insert(c, second);
    }
    for (const auto& [a, b] : std::as_const(cells_.kerned))
        ink |= InkBox(draw(QString(a) + b), panel);
    // The second place begins at `boundary`.
    const int boundary = firstEnds + 1;
    if (boundary > secondBegins || boundary <= ink.left() || boundary > ink.right())
        return;  // the ink of one place may reach the other's
    cells_.boxes = {QRect(QPoint(ink.left(), ink.top()), QPoint(boundary - 1, ink.bottom())),
                    QRect(QPoint(boundary, ink.top()), ink.bottomRight())};

    WatchWindow();
    if (!serverTried_ && window_ && window_->handle()) {
        serverTried_ = true;
        server_ = ServerPictures::For(window_);
    }
    for (int place = 0; place < 2; ++place) {
        for (QChar c : characters_) {
            cells_.keys.append(CellKey(place, c));
            const QImage piece = (place == 0 ? firsts : seconds).value(c).copy(cells_.boxes[place]);
            if (server_) {
                if (!server_->Keep(cells_.keys.back(), piece)) {
                    server_->Clear();
                    return;
                }
            } else {
                const QPixmap kept = QPixmap::fromImage(piece);
                cells_.pieces.insert(cells_.keys.back(), kept);
                cells_.bytes += Cost(kept);
            }
        }
    }
    if (!server_) {
        cells_.panel = QPixmap::fromImage(panel);
        cells_.bytes += Cost(cells_.panel);
    }
    cells_.ready = true;
}

const QString& TLabel::PieceKey(int place, QChar c) const
{
    return cells_.keys[place * characters_.size() + characters_.indexOf(c)];
}

// Only the places whose character changed since the screen last showed a whole cell text.
bool TLabel::ShowCellsFromServer(const QString& text, const QRect& part)
{
    if (onScreen_.size() != 2)
        return false;  // not known: painted whole once
    NoteTextChange(text);
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    for (int place = 0; place < text.size(); ++place) {
        if (text[place] == onScreen_[place])
            continue;
        const QRect box = cells_.boxes[place];
        const QRect shown = box & part;
        if (shown.isEmpty())
            continue;
        if (!server_->Show(PieceKey(place, text[place]), shown.translated(-box.topLeft()),
                           origin + shown.topLeft())) {
            onScreen_.clear();
            return false;
        }
    }
    onScreen_ = text;
    behind_ = true;
    ++serverShows_;
    return true;
}

void TLabel::PaintCells(QPainter& painter, const QString& text)
{
    painter.drawPixmap(0, 0, cells_.panel);
    for (int place = 0; place < 2; ++place)
        painter.drawPixmap(cells_.boxes[place].topLeft(),
                           cells_.pieces.value(PieceKey(place, text[place])));
}

// What the screen shows once this paint is flushed: the whole text only if the paint
// covered the whole label.
void TLabel::NotePainted(const QString& text, const QRegion& region)
{
    if (region.contains(rect()))
        onScreen_ = ScreenAfter(text);
    else if (onScreen_ != text)
        onScreen_.clear();
}

// After a whole picture of `text`: the cell text itself; for a kerned pair, whose ink lies
// within the places' boxes, none of the places (every one is copied next); otherwise not
// known (the next text is painted whole).
QString TLabel::ScreenAfter(const QString& text) const
{
    if (IsCellText(text))
        return text;
    if (text.size() == 2 && cells_.kerned.contains({text[0], text[1]}))
        return QString(2, QChar(u'\xffff'));
    return {};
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
    NotePainted(shown, e->region());
    if (IsCellText(shown)) {
        // A field that changes often, or has changed twice since its look did (the seconds
        // of a running stopwatch): its pictures are soon paid for.
        if (!cells_.tried && (busy_ || cells_.textsSeen >= 3))
            BuildCells();
        if (cells_.ready && !cells_.panel.isNull()) {
            QPainter painter(this);
            PaintCells(painter, shown);
            return;
        }
    }
    QPixmap picture = pictures_.value(shown);
    if (picture.isNull()) {
        picture = Compose(shown);
        if (!cells_.ready || !IsCellText(shown))
            KeepPicture(shown, picture);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

}  // namespace platform
