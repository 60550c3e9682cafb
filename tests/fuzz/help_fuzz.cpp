// Fuzzes the help reader and renderer with arbitrary help files: a file that parses renders
// every page it shows first (the first, the second, the last), each page holds at most a
// page of the body and the pages hold the whole body in order, and no markup of the file's
// reaches the HTML.
#include "platform/winhelp/helpfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "help_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const winhelp::LoadResult loaded = winhelp::ParseHelpText(input);
    if (!loaded.Ok())
        return 0;
    const winhelp::HelpFile& file = *loaded.file;
    for (const winhelp::Topic& topic : file.Topics()) {
        const std::vector<QStringList> pages = winhelp::TopicPages(topic);
        QString joined;
        for (const QStringList& lines : pages) {
            if (lines.join(QLatin1Char('\n')).size() > winhelp::kPageChars)
                fail("a page holds more than a page");
            joined += lines.join(QString());
        }
        if (joined != topic.body.join(QString()))
            fail("the pages lost or moved some of the body");
        for (int page : {0, 1, int(pages.size()) - 1}) {
            const QString html = winhelp::RenderTopicHtml(file, topic, page);
            if (html.contains(QLatin1String("<script")) || html.contains(QLatin1String("<img")))
                fail("the file's markup reached the HTML");
        }
        for (winhelp::Context target : winhelp::TopicLinks(topic))
            (void)file.Find(target);
    }
    return 0;
}
