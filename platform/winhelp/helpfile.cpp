/*
 * Reads a help file from disk and turns it into topics, with helpers for escaping text and for
 * building and reading link addresses. LoadHelpFile checks and reads the bytes, then passes them
 * to ParseHelpText, which decodes them line by line and collects the topics in one pass. The first
 * problem met ends the load and travels back in LoadResult::error, with the file left empty. Topic
 * lines and link addresses both go through ParseContext, so a number follows the same rules in
 * either place.
 */
#include "platform/winhelp/helpfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrlQuery>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace winhelp {

// HelpFile names this struct as its friend, which lets the parser fill the private topics_ without
// a public setter.
struct ParseAccess {
    static HelpFile Make(std::vector<Topic> topics)
    {
        HelpFile file;
        file.topics_ = std::move(topics);
        return file;
    }
};

namespace {

const QString kTopicKeyword = QStringLiteral("@topic");

// Leaves result.file empty, so Ok() is false. A line of 0 means the problem belongs to the whole
// file, and the reason then goes without its line suffix.
LoadResult Failure(HelpError kind, int line, const QString& reason)
{
    LoadResult result;
    result.error = {kind, line,
                    line > 0 ? QStringLiteral("%1 (ligne %2)").arg(reason).arg(line) : reason};
    return result;
}

// Splits the bytes into lines and decodes each one, so that a bad byte can be reported
// with its line number.
std::optional<QStringList> DecodeLines(QByteArray bytes, int* badLine)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines;
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // A stateless decoder reports a character cut off at the end of a line as an error of that
        // line. The conversion happens when the result becomes a QString, so hasError() has to be
        // asked afterwards.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(line);
        // A NUL byte is valid UTF-8 and passes the decoder, hence the separate test.
        if (decoder.hasError() || line.contains('\0')) {
            *badLine = int(i) + 1;
            return std::nullopt;
        }
        lines.append(text);
    }
    return lines;
}

// The keyword must stand alone: "@topics" is ordinary text, while a bare "@topic" counts, so that
// ReadTopicLine can report its missing number.
bool IsTopicLine(const QString& line)
{
    return line.startsWith(kTopicKeyword) &&
           (line.size() == kTopicKeyword.size() || line[kTopicKeyword.size()].isSpace());
}

// Reads "@topic <context> <title>"; an empty reason means success.
QString ReadTopicLine(const QString& line, Topic* topic)
{
    const QString rest = line.mid(kTopicKeyword.size()).trimmed();
    if (rest.isEmpty())
        return QStringLiteral("numéro de rubrique manquant après @topic");
    // For "@topic 10 La minuterie", rest is "10 La minuterie" and end stops at 2, giving the
    // number "10" and the title "La minuterie".
    qsizetype end = 0;
    while (end < rest.size() && !rest[end].isSpace())
        ++end;
    const QString number = rest.left(end);
    const std::optional<Context> context = ParseContext(number);
    if (!context)
        return QStringLiteral("numéro de rubrique non valable : « %1 »").arg(number);
    const QString title = rest.mid(end).trimmed();
    if (title.isEmpty())
        return QStringLiteral("titre manquant pour la rubrique %1").arg(number);
    topic->context = *context;
    topic->title = title;
    return {};
}

}  // namespace

// Ten digits make at most 9999999999, so the 64-bit value cannot overflow before the range check,
// which refuses 4294967296. Leading zeros are accepted: "007" and "7" are the same context.
std::optional<Context> ParseContext(const QString& text)
{
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + std::uint64_t(c.unicode() - '0');
    }
    if (value > std::numeric_limits<Context>::max())
        return std::nullopt;
    return Context(value);
}

const Topic* HelpFile::Find(Context context) const
{
    for (const Topic& topic : topics_) {
        if (topic.context == context)
            return &topic;
    }
    return nullptr;
}

const Topic& HelpFile::Contents() const
{
    const Topic* contents = Find(0);
    return contents ? *contents : topics_.front();
}

LoadResult ParseHelpText(const QByteArray& bytes)
{
    int badLine = 0;
    const std::optional<QStringList> lines = DecodeLines(bytes, &badLine);
    if (!lines)
        return Failure(HelpError::BadEncoding, badLine,
                       QStringLiteral("texte qui n'est pas en UTF-8"));

    std::vector<Topic> topics;
    std::unordered_map<Context, int> firstLine;
    for (qsizetype i = 0; i < lines->size(); ++i) {
        const QString& line = (*lines)[i];
        const int number = int(i) + 1;
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (IsTopicLine(line)) {
            Topic topic;
            topic.line = number;
            const QString problem = ReadTopicLine(line, &topic);
            if (!problem.isEmpty())
                return Failure(HelpError::MalformedTopic, number, problem);
            const auto [it, fresh] = firstLine.emplace(topic.context, number);
            if (!fresh) {
                return Failure(HelpError::DuplicateContext, number,
                               QStringLiteral("rubrique %1 déjà définie à la ligne %2")
                                   .arg(topic.context)
                                   .arg(it->second));
            }
            topics.push_back(std::move(topic));
            continue;
        }
        if (topics.empty()) {
            if (line.trimmed().isEmpty())
                continue;
            return Failure(HelpError::TextBeforeTopic, number,
                           QStringLiteral("texte avant la première rubrique"));
        }
        // Kept untrimmed, blank lines included: the renderer ends paragraphs at blank lines and
        // continues list items on lines that begin with a space.
        topics.back().body.append(line);
    }
    // Contents() calls front() when there is no topic 0, so an empty list must not become a
    // HelpFile.
    if (topics.empty())
        return Failure(HelpError::NoTopic, 0, QStringLiteral("aucune rubrique (@topic)"));

    LoadResult result;
    result.file = ParseAccess::Make(std::move(topics));
    return result;
}

LoadResult LoadHelpFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Failure(HelpError::FileMissing, 0, QStringLiteral("fichier introuvable"));
    if (info.isDir())
        return Failure(HelpError::Unreadable, 0, QStringLiteral("c'est un répertoire"));
    // Opened without waiting, and then only if it is a regular file: a FIFO or a device in
    // its place must never hold the viewer (nor, through it, the others waiting on it).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Failure(HelpError::Unreadable, 0,
                       QStringLiteral("lecture impossible (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    QFile file;
    // The descriptor now belongs to file, which closes it on the returns below.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat st {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Failure(HelpError::Unreadable, 0, QStringLiteral("ce n'est pas un fichier ordinaire"));
    if (st.st_size > kMaxHelpFileSize)
        return Failure(HelpError::Unreadable, 0, QStringLiteral("fichier trop grand"));
    // Read one byte past the limit so that a file that grew since the check is caught.
    const QByteArray bytes = file.read(kMaxHelpFileSize + 1);
    // read() can return an empty array on failure, which would otherwise be parsed and reported as
    // a file without topics.
    if (file.error() != QFileDevice::NoError) {
        return Failure(HelpError::Unreadable, 0,
                       QStringLiteral("lecture impossible (%1)").arg(file.errorString()));
    }
    if (bytes.size() > kMaxHelpFileSize)
        return Failure(HelpError::Unreadable, 0, QStringLiteral("fichier trop grand"));
    return ParseHelpText(bytes);
}

// Works in one pass over the source, so the "&" of an entity just added is not escaped again. With
// both quotes replaced, the result also fits inside a quoted attribute.
QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Pages count from 0, and the first is left out of the address: topic 10 gives "topic:10", its
// third page "topic:10?page=2".
QUrl TopicUrl(Context context, int page)
{
    QUrl url(QStringLiteral("topic:%1").arg(context));
    if (page > 0)
        url.setQuery(QStringLiteral("page=%1").arg(page));
    return url;
}

// A missing or malformed page gives 0, and so does one above the int range, which ParseContext
// alone would let through. A page past the last is returned as it is; RenderTopicHtml clamps it.
int PageFromUrl(const QUrl& url)
{
    const QString page = QUrlQuery(url).queryItemValue(QStringLiteral("page"));
    const std::optional<Context> number = ParseContext(page);
    return number && *number <= Context(std::numeric_limits<int>::max()) ? int(*number) : 0;
}

std::optional<Context> ContextFromUrl(const QUrl& url)
{
    if (url.scheme() != QLatin1String("topic"))
        return std::nullopt;
    // The path excludes the query, so "topic:10?page=2" still gives 10.
    return ParseContext(url.path());
}

}  // namespace winhelp
