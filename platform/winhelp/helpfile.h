// Help files: our own plain-text format, read into topics numbered by context and turned
// into the HTML that QTextBrowser shows.
//
// The format (UTF-8 text; lines end in LF or CRLF; a byte-order mark at the start is
// skipped):
//
//   @topic <context> <title>   starts a topic. <context> is a decimal number from 0 to
//                              4294967295, <title> the rest of the line (not empty).
//   # ...                      a comment (the '#' in the first column), ignored anywhere.
//
// Before the first @topic only blank lines and comments may stand. Every other line up to
// the next @topic is the topic's body, in a light markup:
//
//   (a blank line)             ends a paragraph; the lines of a paragraph are joined.
//   = text                     a subheading.
//   - text                     a list item; following lines that begin with a blank
//                              continue it.
//   > text                     a line of an example, shown in a fixed-width font exactly
//                              as written (no markup inside).
//   [[10|la minuterie]]        a link to topic 10; [[10]] shows topic 10's title.
//   **gras**                   bold.
//
// Markup that is not complete (an unclosed "**", a link whose target is not a number) is
// shown as written. Every character of a title or a body reaches the HTML escaped, so a
// help file never injects markup of its own.
//
// Topic 0 is the contents; a file without a topic 0 uses its first topic instead.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <vector>

namespace winhelp {

using Context = std::uint32_t;

struct Topic {
    Context context = 0;
    QString title;
    QStringList body;  // the lines after the @topic line, comments left out
    int line = 0;      // line number of the @topic line, from 1
};

enum class HelpError {
    None,
    FileMissing,       // no file at that path
    Unreadable,        // a directory, no permission, a read error, too large
    BadEncoding,       // a line that is not UTF-8
    TextBeforeTopic,   // body text before the first @topic
    MalformedTopic,    // an @topic line without a valid number or without a title
    DuplicateContext,  // two topics with the same context
    NoTopic,           // no @topic at all
};

struct LoadError {
    HelpError kind = HelpError::None;
    int line = 0;    // the offending line, from 1; 0 when the error has no line
    QString reason;  // in French, for the user: what is wrong and where
};

class HelpFile {
public:
    const std::vector<Topic>& Topics() const { return topics_; }
    // The topic with that context, or nullptr.
    const Topic* Find(Context context) const;
    // Topic 0, or the first topic when there is no topic 0.
    const Topic& Contents() const;

private:
    friend struct ParseAccess;
    std::vector<Topic> topics_;  // in file order, at least one
};

struct LoadResult {
    std::optional<HelpFile> file;
    LoadError error;
    bool Ok() const { return file.has_value(); }
};

// Help files larger than this are refused as unreadable: no real one comes near.
inline constexpr qint64 kMaxHelpFileSize = 4 * 1024 * 1024;

LoadResult ParseHelpText(const QByteArray& bytes);
LoadResult LoadHelpFile(const QString& path);

// A topic is shown a page at a time, each of at most this many characters of its body, so
// that the browser lays out a bounded amount whatever the file holds. A line longer than a
// page is cut. No real topic comes near one page.
inline constexpr qsizetype kPageChars = 32 * 1024;

// The lines of each page of the topic's body; one page at least.
std::vector<QStringList> TopicPages(const Topic& topic);

// The HTML of one page of a topic (the first by default; a page past the last is the
// last): its title as a heading, then that part of its body, then, when there are several,
// the links to the pages beside it.
QString RenderTopicHtml(const HelpFile& file, const Topic& topic, int page = 0);

// The contexts that the topic's links point at, in order of appearance.
QList<Context> TopicLinks(const Topic& topic);

// The address of a link to a topic (to one of its pages), and back; nullopt for an address
// that is not one. The page of an address without one is the first.
QUrl TopicUrl(Context context, int page = 0);
std::optional<Context> ContextFromUrl(const QUrl& url);
int PageFromUrl(const QUrl& url);

// A context number as written in a file or on a command line: decimal digits only.
std::optional<Context> ParseContext(const QString& text);

// <, >, &, " and ' as entities.
QString HtmlEscape(const QString& text);

}  // namespace winhelp
