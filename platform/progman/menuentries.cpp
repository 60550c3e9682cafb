#include "platform/progman/menuentries.h"

#include "platform/dos/drives.h"
#include "platform/files/names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUtf8StringView>

#include <algorithm>
#include <optional>

namespace progman {

namespace {

constexpr int kMaxSlug = 48;
const QString kPrefix = QStringLiteral("tocalis-");

QString XdgDir(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + fallback;
}

bool IsControl(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// Marks that reorder what is shown around them: a title holding them could show the name
// of another program.
bool IsBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

bool HasControls(const QString& text) { return std::any_of(text.begin(), text.end(), IsControl); }

// A desktop entry is UTF-8: a path whose bytes are not (a Latin-1 name kept as it is) cannot
// be written in one, and would name another file there.
bool Utf8Path(const QString& path)
{
    return QUtf8StringView(platform::EncodeName(path)).isValidUtf8();
}

// Control characters (line ends above all) would end the value and start a new key.
QString WithoutControls(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (IsControl(c))
            c = u' ';
    }
    return clean;
}

// A title as shown: no control character, no reordering mark, no blanks around it.
QString Title(const QString& text)
{
    QString title = WithoutControls(text);
    title.removeIf(IsBidiControl);
    return title.trimmed();
}

const QStringList kApplications{QStringLiteral("applications")};
const QStringList kDirectories{QStringLiteral("desktop-directories")};
const QStringList kMenus{QStringLiteral("menus")};
const QString kMerged = QStringLiteral("applications-merged");
// The icons we carry into the user's theme; any other is the theme's own.
const QStringList kOurIcons{QStringLiteral("tocalis"), QStringLiteral("tocalis-winhelp")};

QStringList IconDir(int size)
{
    return {QStringLiteral("icons"), QStringLiteral("hicolor"), QStringLiteral("%1x%1").arg(size),
            QStringLiteral("apps")};
}

// The Icon value of one of our entries, as it was written.
QString IconOf(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Icon="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

}  // namespace

MenuDirs DefaultMenuDirs()
{
    const QString data = XdgDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString config = XdgDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    return {data, config};
}

namespace {

// A running PROGMAN follows the drive table as the file holds it now, not as it was when
// the server started: an installer run after a change of C: gets entries on the new C:.
void FollowDriveTable()
{
    static std::optional<platform::dos::DriveTable> seen;
    const auto now = platform::dos::ReadDriveTable(platform::dos::DriveSettingsPath());
    if (now == seen)
        return;
    seen = now;
    platform::dos::SetDriveTable(now);
}

}  // namespace

QString TranslateDosPath(const QString& dosPath)
{
    FollowDriveTable();
    return platform::dos::DosToLinuxPath(dosPath);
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

QString WindowClass(const QString& program)
{
    QString name = QFileInfo(program).fileName();
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString ItemIcon(const QString& program)
{
    const QFileInfo info(program);
    if (info.suffix().compare(u"hlp", Qt::CaseInsensitive) == 0)
        return QStringLiteral("tocalis-winhelp");
    if (info.fileName().compare(u"TOCALIS.EXE", Qt::CaseInsensitive) == 0)
        return QStringLiteral("tocalis");
    return QStringLiteral("application-x-executable");
}

MenuStore::MenuStore(MenuDirs dirs, PathTranslator translate, ViewerFinder helpViewer,
                     IconSource icons)
    : dirs_(std::move(dirs)),
      data_(dirs_.dataHome),
      config_(dirs_.configHome),
      translate_(std::move(translate)),
      helpViewer_(std::move(helpViewer)),
      icons_(std::move(icons))
{
}

bool MenuStore::HasGroup(const QString& slug) const
{
    return data_.IsFile(kDirectories, kPrefix + slug + QStringLiteral(".directory"));
}

bool MenuStore::RemoveMenus(const QString& slug, bool all) const
{
    const QString file = kPrefix + slug + QStringLiteral(".menu");
    const QStringList merged = kMenus + QStringList{kMerged};
    bool gone = true;
    for (const QString& dir : config_.List(kMenus, QString(), kMerged, true)) {
        const QStringList place = kMenus + QStringList{dir};
        // A link the user made to applications-merged (as xdg-desktop-menu does) is that
        // directory itself.
        if (dir == kMerged || config_.SameDirectory(place, merged))
            continue;
        gone &= config_.Remove(place, file);
    }
    return all ? config_.Remove(merged, file) && gone : gone;
}

bool MenuStore::CreateGroup(const QString& name)
{
    const QString title = Title(name);
    if (title.isEmpty())
        return false;
    const QString slug = Slug(title);
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Directory\nName=") + EscapeValue(title) + u'\n';
    if (!data_.Write(kDirectories, kPrefix + slug + QStringLiteral(".directory"), entry.toUtf8()) ||
        !WriteMenu(slug))
        return false;
    current_ = slug;
    return true;
}

bool MenuStore::ShowGroup(const QString& name)
{
    const QString slug = Slug(Title(name));
    if (!HasGroup(slug))
        return false;
    current_ = slug;
    return true;
}

// A group that is not there is deleted already: the uninstall of a group the user took away
// by hand succeeds.
bool MenuStore::DeleteGroup(const QString& name)
{
    const QString title = Title(name);
    if (title.isEmpty())
        return false;
    const QString slug = Slug(title);
    bool gone = data_.Seen(kApplications) && config_.Seen(kMenus);
    for (const QString& item :
         data_.List(kApplications, kPrefix + slug + u'_', QStringLiteral(".desktop")))
        gone &= data_.Remove(kApplications, item);
    // Every desktop's menu, also where an earlier PROGMAN wrote: nothing stays behind.
    gone &= RemoveMenus(slug, true);
    gone &= data_.Remove(kDirectories, kPrefix + slug + QStringLiteral(".directory"));
    if (current_ == slug)
        current_.clear();
    return RemoveUnusedIcons() && gone;
}

bool MenuStore::AddItem(const QString& commandLine, const QString& title, const QString& defaultDir)
{
    if (current_.isEmpty() || !HasGroup(current_))
        return false;
    // A control character in a path or command line is refused, not turned into a blank:
    // the entry would run another file than the one named.
    if (HasControls(commandLine) || HasControls(defaultDir))
        return false;
    // The command line's words: the program, then its arguments, each passed as it stands.
    QStringList words = commandLine.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    const QString program = translate_(words.takeFirst());
    if (program.isEmpty() || HasControls(program) || !Utf8Path(program))
        return false;
    const QFileInfo info(program);
    const QString folder =
        defaultDir.trimmed().isEmpty() ? info.absolutePath() : translate_(defaultDir.trimmed());
    QString name = Title(title);
    if (name.isEmpty())
        name = Title(info.completeBaseName());
    if (folder.isEmpty() || HasControls(folder) || !Utf8Path(folder) || name.isEmpty())
        return false;

    QStringList argv{program};
    if (info.suffix().compare(u"hlp", Qt::CaseInsensitive) == 0) {
        const QString viewer = helpViewer_ ? helpViewer_() : QString();
        if (viewer.isEmpty() || HasControls(viewer) || !Utf8Path(viewer))
            return false;
        argv.prepend(viewer);
    }
    argv += words;
    // A picture that cannot be put in the theme costs the entry its picture, not its place.
    QString icon = ItemIcon(program);
    if (!InstallIcon(icon))
        icon = ItemIcon(QString());
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
                          EscapeValue(name) + QStringLiteral("\nExec=") + ExecValue(argv) +
                          QStringLiteral("\nPath=") + EscapeValue(folder) +
                          QStringLiteral("\nIcon=") + icon + QStringLiteral("\nStartupWMClass=") +
                          EscapeValue(WindowClass(argv[0])) + QStringLiteral("\nTerminal=false\n");
    const QString file = kPrefix + current_ + u'_' + Slug(name) + QStringLiteral(".desktop");
    return data_.Write(kApplications, file, entry.toUtf8()) && WriteMenu(current_);
}

bool MenuStore::InstallIcon(const QString& icon) const
{
    if (!kOurIcons.contains(icon))
        return true;
    for (const int size : kIconSizes) {
        const QByteArray png = icons_ ? icons_(icon, size) : QByteArray();
        if (png.isEmpty() || !data_.Write(IconDir(size), icon + QStringLiteral(".png"), png))
            return false;
    }
    return true;
}

bool MenuStore::RemoveUnusedIcons() const
{
    QStringList used;
    for (const QString& entry : data_.List(kApplications, kPrefix, QStringLiteral(".desktop")))
        used << IconOf(data_.Read(kApplications, entry));
    bool gone = true;
    for (const QString& icon : kOurIcons) {
        if (used.contains(icon))
            continue;
        // Behind a link or in another's directory there is no picture of ours: we never
        // write there.
        for (const int size : kIconSizes) {
            if (data_.Seen(IconDir(size)))
                gone &= data_.Remove(IconDir(size), icon + QStringLiteral(".png"));
        }
    }
    return gone;
}

bool MenuStore::WriteMenu(const QString& slug) const
{
    const QString id = kPrefix + slug;
    QString items;
    for (const QString& file : data_.List(kApplications, id + u'_', QStringLiteral(".desktop")))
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
    return config_.Write(kMenus + QStringList{kMerged}, id + QStringLiteral(".menu"),
                         menu.toUtf8()) &&
           RemoveMenus(slug, false);
}

}  // namespace progman
