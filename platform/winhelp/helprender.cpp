// The body markup of a topic, turned into HTML (the format is described in helpfile.h).
#include "platform/winhelp/helpfile.h"

#include <algorithm>

namespace winhelp {
namespace {

class Renderer {
public:
    // `file` gives the titles of [[n]] links (the number stands in without it); `links`
    // collects the targets of the links met.
    Renderer(const HelpFile* file, QList<Context>* links) : file_(file), links_(links) {}

    QString Render(const Topic& topic, const QStringList& lines)
    {
        html_ = QStringLiteral("<h2>%1</h2>\n").arg(HtmlEscape(topic.title));
        for (const QString& line : lines)
            Line(line);
        Flush();
        return html_;
    }

private:
    enum class Block { None, Paragraph, List, Example };

    // The order of the tests matters. Blank lines go first, which lets line[0] be read further
    // down. Markers come before the list continuation and count only in the first column, so an
    // indented "- x" inside a list continues the item above it.
    void Line(const QString& line)
    {
        if (line.trimmed().isEmpty()) {
            Flush();
        } else if (line.startsWith(QLatin1String("- "))) {
            Begin(Block::List);
            lines_.append(line.mid(2).trimmed());
        } else if (line.startsWith(QLatin1String("> ")) || line == QLatin1String(">")) {
            Begin(Block::Example);
            // Only the marker goes, so the example keeps its indentation. A lone ">" gives an
            // empty line.
            lines_.append(line.mid(2));
        } else if (line.startsWith(QLatin1String("= ")) && !line.mid(2).trimmed().isEmpty()) {
            // Writes the open block first, so that it stands before the subheading.
            Flush();
            html_ += QStringLiteral("<h3>%1</h3>\n").arg(Inline(line.mid(2).trimmed(), true));
        } else if (block_ == Block::List && line[0].isSpace()) {
            // An item exists here, because Begin(Block::List) is followed at once by an append. "-
            // a" then "  b" becomes the single item "a b".
            lines_.last() += QLatin1Char(' ') + line.trimmed();
        } else {
            Begin(Block::Paragraph);
            lines_.append(line.trimmed());
        }
    }

    void Begin(Block block)
    {
        // Lines of the same kind add to the open block; another kind closes it first.
        if (block_ != block)
            Flush();
        block_ = block;
    }

    void Flush()
    {
        switch (block_) {
        case Block::None:
            break;
        case Block::Paragraph:
            // Joining before Inline lets a bold passage or a link run over a line end.
            html_ += QStringLiteral("<p>%1</p>\n").arg(Inline(lines_.join(QLatin1Char(' ')), true));
            break;
        case Block::List:
            html_ += QLatin1String("<ul>\n");
            for (const QString& item : lines_)
                html_ += QStringLiteral("<li>%1</li>\n").arg(Inline(item, true));
            html_ += QLatin1String("</ul>\n");
            break;
        case Block::Example:
            html_ +=
                QStringLiteral("<pre>%1</pre>\n").arg(HtmlEscape(lines_.join(QLatin1Char('\n'))));
            break;
        }
        // Back to no block, so a second Flush in a row writes nothing.
        block_ = Block::None;
        lines_.clear();
    }

    // The first "]]" of one text from a place on, looked for again only once passed, the
    // places asked for only moving on: a line of "[[" is read once, not once per "[[".
    class NextClose {
    public:
        qsizetype From(const QString& text, qsizetype from)
        {
            if (at_ == kNotYet || (at_ >= 0 && at_ < from))
                at_ = text.indexOf(QLatin1String("]]"), from);
            return at_;
        }

    private:
        static constexpr qsizetype kNotYet = -2;
        qsizetype at_ = kNotYet;  // -1: none
    };

    QString Inline(const QString& text, bool allowBold)
    {
        QString out;
        qsizetype i = 0;
        NextClose linkEnd;
        while (i < text.size()) {
            const QStringView two = QStringView(text).mid(i, 2);
            if (two == QLatin1String("[[") && Link(text, &i, linkEnd, &out))
                continue;
            if (allowBold && two == QLatin1String("**")) {
                const qsizetype close = text.indexOf(QLatin1String("**"), i + 2);
                if (close > i + 2) {
                    out += QStringLiteral("<b>%1</b>")
                               .arg(Inline(text.mid(i + 2, close - i - 2), false));
                    i = close + 2;
                    continue;
                }
            }
            out += HtmlEscape(QString(text[i]));
            ++i;
        }
        return out;
    }

    // "[[n]]" or "[[n|text]]" at *at: appends the link and moves past it; false (nothing
    // done) when the text there is not a link. The number is read where it stands, never the
    // rest of the line: a line of "[[1" closed at its end would copy it once per "[[".
    bool Link(const QString& text, qsizetype* at, NextClose& next, QString* out)
    {
        const qsizetype from = *at + 2;
        const qsizetype close = next.From(text, from);
        if (close < 0)
            return false;
        qsizetype end = from;  // of the number; a context has ten digits at most
        while (end < close && end - from <= 10 && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        const qsizetype bar = end < close && text[end] == u'|' ? end : -1;
        if (end != close && bar < 0)
            return false;
        const std::optional<Context> target = ParseContext(text.mid(from, end - from));
        if (!target)
            return false;
        QString label = bar < 0 ? QString() : text.mid(bar + 1, close - bar - 1).trimmed();
        if (bar >= 0 && label.isEmpty())
            return false;
        if (bar < 0) {
            const Topic* topic = file_ ? file_->Find(*target) : nullptr;
            label = topic ? topic->title : QString::number(*target);
        }
        *out += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(TopicUrl(*target).toString(), HtmlEscape(label));
        if (links_)
            links_->append(*target);
        *at = close + 2;
        return true;
    }

    const HelpFile* file_;
    QList<Context>* links_;
    QString html_;
    Block block_ = Block::None;
    // One entry per item in a list, one per source line in a paragraph or an example.
    QStringList lines_;
};

}  // namespace

std::vector<QStringList> TopicPages(const Topic& topic)
{
    std::vector<QStringList> pages(1);
    qsizetype chars = 0;
    for (const QString& line : topic.body) {
        // A line longer than a page is cut into pieces of a page.
        for (qsizetype from = 0; from == 0 || from < line.size(); from += kPageChars) {
            const QString piece = line.size() > kPageChars ? line.mid(from, kPageChars) : line;
            if (chars > 0 && chars + piece.size() > kPageChars) {
                pages.emplace_back();
                chars = 0;
            }
            pages.back().append(piece);
            chars += piece.size() + 1;
        }
    }
    return pages;
}

QString RenderTopicHtml(const HelpFile& file, const Topic& topic, int page)
{
    const std::vector<QStringList> pages = TopicPages(topic);
    const int count = int(pages.size());
    page = std::clamp(page, 0, count - 1);
    QString html = Renderer(&file, nullptr).Render(topic, pages[size_t(page)]);
    if (count > 1) {
        html += QStringLiteral("<p>");
        if (page > 0)
            html += QStringLiteral("<a href=\"%1\">Page précédente</a> ")
                        .arg(TopicUrl(topic.context, page - 1).toString());
        html += QStringLiteral("(page %1 sur %2)").arg(page + 1).arg(count);
        if (page + 1 < count)
            html += QStringLiteral(" <a href=\"%1\">Page suivante</a>")
                        .arg(TopicUrl(topic.context, page + 1).toString());
        html += QStringLiteral("</p>\n");
    }
    return html;
}

QList<Context> TopicLinks(const Topic& topic)
{
    QList<Context> links;
    Renderer(nullptr, &links).Render(topic, topic.body);
    return links;
}

}  // namespace winhelp
