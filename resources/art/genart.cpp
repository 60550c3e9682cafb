// Draws the program's pictures and writes them as PNG files, ready for the resource system:
//   <dir>/bitmaps/BITMAP_1.png .. BITMAP_7.png   speed-button glyphs, 32 x 16
//   <dir>/icons/tocalis.png, tocalis-64.png, tocalis-128.png   the program icon
//   <dir>/icons/install.png, install-64.png, install-128.png   INSTALL's icon
//   <dir>/icons/winhelp.png, winhelp-64.png, winhelp-128.png   the help viewer's icon
//   <dir>/art/about.png   the about box picture, 203 x 195, 256 colours
// Usage: genart <dir> [--sheet <file>]
// --sheet also writes an enlarged contact sheet of everything on button grey, for looking
// at the pictures while drawing them.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <vector>

#include "pictures.h"

namespace {

const QColor kButtonFace(192, 192, 192);

bool save(const QImage& img, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).path()) || !img.save(path, "PNG")) {
        std::fprintf(stderr, "genart: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage enlarged(const QImage& img, int factor)
{
    return img.scaled(img.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Enlarged glyphs (x8), the glyphs at their own size on a strip of button grey (shown x3,
// so that one can judge them as they will be seen), the icons (x8, x4, x2, and at their
// own size) and the about picture (x3, and at its own size).
QImage contactSheet(const std::vector<QImage>& glyphs, const std::vector<QImage>& icons,
                    const QImage& about)
{
    QImage sheet(1700, 1380, QImage::Format_RGB32);
    sheet.fill(kButtonFace);
    QPainter p(&sheet);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        p.drawImage(QPoint(8 + int(i % 4) * 272, 8 + int(i / 4) * 136), enlarged(glyphs[i], 8));
    QImage strip(glyphs.size() * 40, 20, QImage::Format_RGB32);
    strip.fill(kButtonFace);
    QPainter s(&strip);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        s.drawImage(QPoint(4 + int(i) * 40, 2), glyphs[i]);
    s.end();
    p.drawImage(QPoint(8, 290), enlarged(strip, 3));
    int x = 8;
    for (const QImage& icon : icons) {
        const QImage big = enlarged(icon, 256 / icon.width());
        p.drawImage(QPoint(x, 370), big);
        p.drawImage(QPoint(x, 636), icon);
        x += big.width() + 16;
    }
    p.drawImage(QPoint(8, 780), enlarged(about, 3));
    p.drawImage(QPoint(640, 780), about);
    return sheet;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && QString::fromLocal8Bit(argv[2]) == "--sheet")) {
        std::fprintf(stderr, "usage: genart <dir> [--sheet <file>]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    std::vector<QImage> glyphs;
    for (int n = 1; n <= 7; ++n) {
        glyphs.push_back(art::glyph(n));
        ok &= save(glyphs.back(), QStringLiteral("%1/bitmaps/BITMAP_%2.png").arg(dir).arg(n));
    }
    const std::vector<QImage> icons = {art::programIcon(32),  art::programIcon(64),
                                       art::programIcon(128), art::installIcon(32),
                                       art::installIcon(64),  art::installIcon(128)};
    ok &= save(icons[0], dir + "/icons/tocalis.png");
    ok &= save(icons[1], dir + "/icons/tocalis-64.png");
    ok &= save(icons[2], dir + "/icons/tocalis-128.png");
    ok &= save(icons[3], dir + "/icons/install.png");
    ok &= save(icons[4], dir + "/icons/install-64.png");
    ok &= save(icons[5], dir + "/icons/install-128.png");
    ok &= save(art::helpIcon(32), dir + "/icons/winhelp.png");
    ok &= save(art::helpIcon(64), dir + "/icons/winhelp-64.png");
    ok &= save(art::helpIcon(128), dir + "/icons/winhelp-128.png");
    const QImage about = art::aboutPicture();
    ok &= save(about, dir + "/art/about.png");
    if (argc == 4)
        ok &= save(contactSheet(glyphs, icons, about), QString::fromLocal8Bit(argv[3]));
    return ok ? 0 : 1;
}
