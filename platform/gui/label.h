// A label that paints the same pixels as a transparent QLabel over its parent, from
// pictures it keeps: each picture is the parent's own painting behind the label with the
// label's text drawn over it, and it is blitted opaque, so neither the parent nor the text
// is painted again while the label shows a text it has a picture of. Where the display
// server can keep pictures (X11), they are kept there, and ShowText has the server copy the
// picture into the window: no paint event, no backing store, a few bytes on the wire. The
// backing store then holds an older picture for the label; the label is painted again
// before the window is next flushed from it (an expose).
//
// It stands opaque only over a parent that fills its background with an opaque brush and
// repaints its whole rectangle when its look changes (as Qt's widgets do); siblings that
// overlap it must be above it. Anything else (no such parent, a pixmap or movie, rich or
// selectable text, a frame, a buddy, a style sheet, a graphics effect) paints as a plain
// transparent QLabel.
//
// Pictures are forgotten when anything they show may have changed: the label's size,
// position, font, palette and colour group, style, enabled state, alignment, margins, text
// format or device pixel ratio, and every time the parent paints itself. They are kept
// only while the text changes often (within BusyInterval of the previous change), and up to
// kPictureBudget bytes a label; a label whose text changes seldom draws it each time.
//
// A label told its characters (KeepCharacters: the digits of a field) keeps, for texts of
// two of them, a picture of each character in each place instead of one a text: the ten
// digits of two places stand for the hundred texts, so every text is shown from pictures
// at any size, and a new text has only the place that changed copied. It does so only
// where that gives the very pixels of the whole text: the characters all of one width and
// no character's ink reaching the other place; a kerned pair ("11") is shown whole. The
// pieces are cut to the ink's box in each place: ten pictures of the ink's box a place, and
// the panel behind the text once where the client keeps them.
// What it buys (callgrind, under Xvfb): the running stopwatch's frame in 12.6 k instructions
// at 425 px and 25.6 k at 3840 px, where a plain QLabel with digits of that size takes 100 k
// and 4.4 M.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QStringList>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <memory>

class QStyle;
class QWindow;

namespace platform {

class ServerPictures;

class TLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr qsizetype kPictureBudget = 4 << 20;
    static constexpr int kDefaultBusyIntervalMs = 100;

    explicit TLabel(const QString& text, QWidget* parent = nullptr);
    ~TLabel() override;

    // Shows `text` on the screen before returning, as setText and repaint do, but without
    // a second paint left for later and, where the server has its picture, with no paint.
    void ShowText(const QString& text);

    // Places the label, its size its owner's (a new text asks no layout of the parent).
    void SetBounds(int left, int top, int width, int height);

    // Texts of two of `characters` are shown from pictures of each character in its place,
    // where that is exact (see above).
    void KeepCharacters(const QString& characters);

    // True while texts of those characters are shown from pictures of each character.
    bool ShowsCharacterPictures() const { return cells_.ready; }

    // True while the label paints opaque from its pictures.
    bool StandsOpaque() const { return opaque_; }
    // Pictures kept, in the client or in the display server.
    int PictureCount() const;
    qsizetype PictureBytes() const;
    // Times ShowText had the server show a picture.
    long ServerShows() const { return serverShows_; }

    // A picture is kept when the text changed within this many milliseconds of the change
    // before; 0 keeps none, a long interval keeps every text (up to the budget).
    int BusyInterval() const { return busyMs_; }
    void SetBusyInterval(int ms) { busyMs_ = ms; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Everything but the text that a picture depends on.
    struct Look {
        QSize size;
        QPoint pos;
        qreal dpr = 0;
        QFont font;
        qint64 palette = 0;
        int group = 0;
        bool enabled = false;
        const QStyle* style = nullptr;
        int alignment = 0;
        int margin = 0;
        int indent = 0;
        bool wordWrap = false;
        int format = 0;
        int direction = 0;
        int frame = 0;
        QMargins contents;
        quint64 panel = 0;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;
    bool CanStandOpaque() const;
    // `repaint` false: the caller paints the whole label at once.
    void UpdateStanding(bool repaint = true);
    void WatchParent();
    void WatchWindow();
    void Forget();
    void CheckLook();
    void DressTwin();
    QPixmap Compose(const QString& text);
    void NoteTextChange(const QString& text);
    void KeepPicture(const QString& text, const QPixmap& picture);
    bool ShowFromServer(const QString& text);
    bool IsCellText(const QString& text) const;
    void BuildCells();
    bool ShowCellsFromServer(const QString& text, const QRect& part);
    void PaintCells(QPainter& painter, const QString& text);
    void NotePainted(const QString& text, const QRegion& region);
    QString ScreenAfter(const QString& text) const;
    const QString& PieceKey(int place, QChar c) const;

    QHash<QString, QPixmap> pictures_;
    qsizetype bytes_ = 0;
    Look look_;
    quint64 panelGeneration_ = 0;
    QWidget* watched_ = nullptr;
    QPointer<QWindow> window_;
    std::unique_ptr<ServerPictures> server_;
    bool serverTried_ = false;
    bool behind_ = false;  // the backing store holds an older picture than the screen
    long serverShows_ = 0;
    bool opaque_ = false;
    bool changed_ = false;  // its text has changed since it was made
    int busyMs_ = kDefaultBusyIntervalMs;
    bool busy_ = false;
    QString lastText_;
    QElapsedTimer lastChange_;
    std::unique_ptr<QLabel> twin_;

    // The pictures of each character in each place, for the look in force.
    struct Cells {
        bool tried = false;                     // built, or found not exact, for this look
        bool ready = false;                     // every piece is kept
        QList<std::pair<QChar, QChar>> kerned;  // pairs drawn closer: shown whole
        QList<QRect> boxes;                     // each place's box, in the label: both places' ink
        QPixmap panel;     // the label with no text, where the client keeps the pieces
        QStringList keys;  // of each piece, place by place in the order of the characters
        QHash<QString, QPixmap> pieces;  // in the client, where there is no server
        qsizetype bytes = 0;             // in the client
        int textsSeen = 0;               // texts painted or shown since the look changed, up to 3
    };
    QString characters_;
    Cells cells_;
    QString onScreen_;  // the cell text whose every piece the screen shows; empty if unknown
};

}  // namespace platform
