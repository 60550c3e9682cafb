#include "platform/progman/menuentries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#ifdef TOCALIS_HAVE_DOS_DRIVES
#include "platform/dos/drives.h"
#endif

namespace progman {

namespace {

constexpr int kMaxSlug = 48;
const QString kPrefix = QStringLiteral("tocalis-");

QString XdgDir(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + fallback;
}

// Control characters (line ends above all) would end the value and start a new key.
QString WithoutControls(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return clean;
}

bool WriteFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

}  // namespace

MenuDirs DefaultMenuDirs()
{
    const QString data = XdgDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString config = XdgDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    return {data + QStringLiteral("/applications"), data + QStringLiteral("/desktop-directories"),
            config + QStringLiteral("/menus/applications-merged")};
}

QString TranslateDosPath(const QString& dosPath)
{
#ifdef TOCALIS_HAVE_DOS_DRIVES
    return platform::dos::DosToLinuxPath(dosPath);
#else
    // Without the drive table: C: is the home directory, and nothing climbs above it.
    if (dosPath.size() < 2 || dosPath[1] != u':' || dosPath[0].toUpper() != u'C')
        return {};
    QStringList parts;
    for (const QString& part :
         dosPath.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts)) {
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != u".") {
            parts << part;
        }
    }
    return QDir::homePath() + (parts.isEmpty() ? QString() : u'/' + parts.join(u'/'));
#endif
}

QString Slug(const QString& name)
{
    const QString lower = name.toLower();
    QString slug;
    for (const QChar c : lower) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            slug += c;
        else if (!slug.endsWith(u'-'))
            slug += u'-';
    }
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    slug.truncate(kMaxSlug);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    if (slug.isEmpty() || slug != lower) {
        const QByteArray hash =
            QCryptographicHash::hash(name.toUpper().toUtf8(), QCryptographicHash::Sha256);
        slug += (slug.isEmpty() ? QString() : QStringLiteral("-")) +
                QString::fromLatin1(hash.toHex().left(8));
    }
    return slug;
}

QString EscapeValue(const QString& text)
{
    QString out;
    const QString clean = WithoutControls(text);
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString ExecValue(const QStringList& argv)
{
    QStringList quoted;
    for (const QString& arg : argv) {
        QString q = QStringLiteral("\"");
        for (const QChar c : WithoutControls(arg)) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                q += u'\\';
            if (c == u'%')
                q += u'%';  // "%%" is a literal percent, never a field code
            q += c;
        }
        quoted << q + u'"';
    }
    return EscapeValue(quoted.join(u' '));
}

MenuStore::MenuStore(MenuDirs dirs, PathTranslator translate, QString helpViewer)
    : dirs_(std::move(dirs)), translate_(std::move(translate)), helpViewer_(std::move(helpViewer))
{
}

QString MenuStore::DirectoryFile(const QString& slug) const
{
    return dirs_.directories + u'/' + kPrefix + slug + QStringLiteral(".directory");
}

QString MenuStore::MenuFile(const QString& slug) const
{
    return dirs_.menus + u'/' + kPrefix + slug + QStringLiteral(".menu");
}

bool MenuStore::CreateGroup(const QString& name)
{
    const QString title = WithoutControls(name).trimmed();
    if (title.isEmpty())
        return false;
    const QString slug = Slug(title);
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Directory\nName=") + EscapeValue(title) + u'\n';
    if (!WriteFile(DirectoryFile(slug), entry) || !WriteMenu(slug))
        return false;
    current_ = slug;
    return true;
}

bool MenuStore::ShowGroup(const QString& name)
{
    const QString slug = Slug(WithoutControls(name).trimmed());
    if (!QFileInfo::exists(DirectoryFile(slug)))
        return false;
    current_ = slug;
    return true;
}

bool MenuStore::DeleteGroup(const QString& name)
{
    const QString title = WithoutControls(name).trimmed();
    if (title.isEmpty())
        return false;
    const QString slug = Slug(title);
    const bool existed = QFileInfo::exists(DirectoryFile(slug));
    const QDir apps(dirs_.applications);
    for (const QString& item :
         apps.entryList({kPrefix + slug + QStringLiteral("_*.desktop")}, QDir::Files)) {
        QFile::remove(apps.filePath(item));
    }
    QFile::remove(MenuFile(slug));
    QFile::remove(DirectoryFile(slug));
    if (current_ == slug)
        current_.clear();
    return existed;
}

bool MenuStore::AddItem(const QString& commandLine, const QString& title, const QString& defaultDir)
{
    if (current_.isEmpty() || !QFileInfo::exists(DirectoryFile(current_)))
        return false;
    // The command line's words: the program, then its arguments, each passed as it stands.
    QStringList words = WithoutControls(commandLine).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    const QString program = translate_(words.takeFirst());
    if (program.isEmpty())
        return false;
    const QFileInfo info(program);
    const QString folder =
        defaultDir.trimmed().isEmpty() ? info.absolutePath() : translate_(defaultDir.trimmed());
    QString name = WithoutControls(title).trimmed();
    if (name.isEmpty())
        name = info.completeBaseName();
    if (folder.isEmpty() || name.isEmpty())
        return false;

    QStringList argv{program};
    if (info.suffix().compare(u"hlp", Qt::CaseInsensitive) == 0) {
        if (helpViewer_.isEmpty())
            return false;
        argv.prepend(helpViewer_);
    }
    argv += words;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
                          EscapeValue(name) + QStringLiteral("\nExec=") + ExecValue(argv) +
                          QStringLiteral("\nPath=") + EscapeValue(folder) +
                          QStringLiteral("\nTerminal=false\n");
    const QString file = dirs_.applications + u'/' + kPrefix + current_ + u'_' + Slug(name) +
                         QStringLiteral(".desktop");
    return WriteFile(file, entry) && WriteMenu(current_);
}

bool MenuStore::WriteMenu(const QString& slug) const
{
    const QString id = kPrefix + slug;
    QString items;
    const QStringList files =
        QDir(dirs_.applications)
            .entryList({id + QStringLiteral("_*.desktop")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        items += QStringLiteral("      <Filename>%1</Filename>\n").arg(file.toHtmlEscaped());
    const QString menu = QStringLiteral(
                             "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                             "<Menu>\n"
                             "  <Name>Applications</Name>\n"
                             "  <Menu>\n"
                             "    <Name>%1</Name>\n"
                             "    <Directory>%1.directory</Directory>\n"
                             "    <Include>\n%2    </Include>\n"
                             "  </Menu>\n"
                             "</Menu>\n")
                             .arg(id.toHtmlEscaped(), items);
    return WriteFile(MenuFile(slug), menu);
}

}  // namespace progman
