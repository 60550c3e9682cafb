#include "platform/gui/maskedit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>

#include <utility>

namespace platform {

namespace {

// Windows mask characters and the Qt ones that mean the same.
QChar QtMaskChar(QChar c)
{
    switch (c.unicode()) {
    case '0':
        return u'9';  // digit required
    case '9':
        return u'0';  // digit permitted
    case 'L':
        return u'A';  // letter required
    case 'l':
        return u'a';
    case 'A':
        return u'N';  // letter or digit required
    case 'a':
        return u'n';
    case 'C':
        return u'X';  // any character required
    case 'c':
        return u'x';
    case '#':
        return u'#';
    case '>':
        return u'>';
    case '<':
        return u'<';
    default:
        // Null tells QtInputMask to treat the character as a literal.
        return QChar();
    }
}

bool IsQtMeta(QChar c) { return QStringLiteral("AaNnXx90DdHhBb#><!\\[]{};").contains(c); }

}  // namespace

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {}

QString TMaskEdit::QtInputMask(const QString& windowsMask)
{
    // "<mask>;<keep literals>;<blank>": the last two fields are optional.
    QString mask = windowsMask;
    QChar blank = u'_';
    const qsizetype last = mask.lastIndexOf(u';');
    // A field is recognised by exactly one character after the last semicolon. From "99h 99'
    // 99\";1;0" this takes 0 as the blank, then drops ";1".
    if (last >= 0 && last == mask.size() - 2) {
        blank = mask.back();
        mask.truncate(last);
        const qsizetype keep = mask.lastIndexOf(u';');
        if (keep >= 0 && keep == mask.size() - 2)
            mask.truncate(keep);
    }
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        QChar c = mask[i];
        // A quoted character skips the translation, so "\0" stays a literal 0 instead of becoming
        // a digit position.
        if (c == u'\\' && i + 1 < mask.size()) {
            c = mask[++i];
        } else if (const QChar q = QtMaskChar(c); !q.isNull()) {
            out += q;
            continue;
        }
        // Some plain literals mean something to Qt and need a backslash: "99h" becomes "00\h", as
        // a bare h would be a hexadecimal position.
        if (IsQtMeta(c))
            out += u'\\';
        out += c;
    }
    // An empty mask stays empty, without a blank field, because Qt takes an empty string as no
    // mask at all.
    if (!out.isEmpty())
        out += u';' + QString(blank);
    return out;
}

void TMaskEdit::SetEditMask(const QString& mask)
{
    mask_ = mask;
    setInputMask(QtInputMask(mask));
}

QString TMaskEdit::EditText() const { return displayText(); }

void TMaskEdit::SetEditText(const QString& text) { setText(text); }

void TMaskEdit::NarrowFontToFit(const QString& text)
{
    if (isVisible())
        Fit(text);
    else
        fitPending_ = text;
}

void TMaskEdit::Fit(const QString& text)
{
    fitPending_.clear();
    QFont narrowed = font();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int room = width() - 2 * frame - 6;  // the edit's margins and the cursor
    const auto fits = [&](const QFont& f) {
        return QFontMetrics(f).horizontalAdvance(text) <= room;
    };
    // A face at its full width that fits stays as it is: measured in the font the edit
    // already draws with, it asks for no other.
    if ((narrowed.stretch() == QFont::AnyStretch || narrowed.stretch() == QFont::Unstretched) &&
        fits(narrowed))
        return;
    int stretch = 100;
    narrowed.setStretch(stretch);
    while (stretch > 50 && !fits(narrowed)) {
        stretch -= 2;
        narrowed.setStretch(stretch);
    }
    if (narrowed != font())
        setFont(narrowed);
}

void TMaskEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange && !isVisible()) {
        fontPending_ = true;
        QWidget::changeEvent(event);
        return;
    }
    QLineEdit::changeEvent(event);
}

void TMaskEdit::showEvent(QShowEvent* event)
{
    if (std::exchange(fontPending_, false)) {
        QEvent change(QEvent::FontChange);
        QLineEdit::changeEvent(&change);
    }
    if (!fitPending_.isNull())
        Fit(fitPending_);
    QLineEdit::showEvent(event);
}

// Qt puts a masked edit's cursor at its first blank, which is the end of a full entry: the
// digits then typed fall off the mask unseen.
void TMaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason)
        setCursorPosition(0);
}

// Tab in the window's only stop leaves the focus here: the keyboard has entered it again.
bool TMaskEdit::event(QEvent* event)
{
    const bool tab = event->type() == QEvent::KeyPress &&
                     (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab ||
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab);
    const bool handled = QLineEdit::event(event);
    if (tab && hasFocus())
        setCursorPosition(0);
    return handled;
}

}  // namespace platform
