// The help viewer on the largest help files it takes (4 MB, the reader's limit), of the
// shapes that once took minutes: a line of "[[", one long word, "**a" pairs, "[[1" runs
// (open, and closed at the end of the line), nested lists. For each, one run of the
// viewer's own Load (read, parse, render, and the browser laid out offscreen), its time,
// and the process's peak memory against the file's size. Each shape runs in a process of
// its own so that the peaks are its own.
//   bench_winhelp              runs every shape, each in a child process
//   bench_winhelp <shape>      one shape
#include "platform/winhelp/helpfile.h"
#include "platform/winhelp/viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

QByteArray Body(const std::string& shape, qsizetype size)
{
    QByteArray body;
    if (shape == "brackets")
        body = QByteArray("[[").repeated(size / 2);
    else if (shape == "word")
        body = QByteArray(size, 'a');
    else if (shape == "bold")
        body = QByteArray("**a").repeated(size / 3);
    else if (shape == "links")
        body = QByteArray("[[1").repeated(size / 3);
    else if (shape == "closed")
        body = QByteArray("[[1").repeated(size / 3 - 1) + "]]";
    else if (shape == "lists")
        for (int i = 0; body.size() < size; ++i)
            body += "- item " + QByteArray::number(i) + "\n  - suite **gras** [[0]]\n";
    return body.left(size);
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int One(const std::string& shape, int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BIG.HLP"));
    const QByteArray head("@topic 0 Sommaire\n");
    const QByteArray text = head + Body(shape, winhelp::kMaxHelpFileSize - head.size() - 1) + '\n';
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    const long before = PeakKb();
    QElapsedTimer timer;
    timer.start();
    // The reader and the renderer alone (the first page, as the viewer shows it first),
    // and the links of the whole topic (its whole markup read once), then the viewer as a
    // user meets it: loaded, shown and painted.
    qint64 htmlBytes = 0;
    qsizetype links = 0;
    if (const winhelp::LoadResult loaded = winhelp::LoadHelpFile(path); loaded.Ok()) {
        htmlBytes = winhelp::RenderTopicHtml(*loaded.file, loaded.file->Contents()).size() * 2;
        links = winhelp::TopicLinks(loaded.file->Contents()).size();
    }
    const qint64 renderMs = timer.restart();
    winhelp::HelpViewer viewer;
    const QString error = viewer.Load(path, QString());
    viewer.show();
    QApplication::processEvents();
    viewer.grab();
    const qint64 ms = timer.elapsed();
    const long peak = PeakKb();
    std::printf("%-9s %5.2f MB  read+render+links %5lld ms (HTML %5.1f MB, %lld links)  viewer "
                "shown %6lld ms  peak +%6.1f MB (%4.1f x the file)%s\n",
                shape.c_str(), text.size() / 1e6, qlonglong(renderMs), htmlBytes / 1e6,
                qlonglong(links),
                qlonglong(ms), (peak - before) / 1024.0, (peak - before) * 1024.0 / text.size(),
                error.isEmpty() ? "" : qPrintable(QStringLiteral("  ERROR: ") + error));
    return error.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2)
        return One(argv[1], argc, argv);
    int failures = 0;
    for (const char* shape : {"brackets", "word", "bold", "links", "closed", "lists"}) {
        std::fflush(stdout);
        failures += QProcess::execute(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(shape)}) != 0;
    }
    return failures;
}
