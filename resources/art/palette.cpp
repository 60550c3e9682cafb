// Reduction to 256 colours. The flat colours of the artwork (background, dial, ink) are
// kept exactly; the rest (gradients, antialiased edges) shares the remaining entries by
// popularity of 5-bit-per-channel boxes, each entry the mean of its box.
#include <QHash>

#include <algorithm>
#include <vector>

#include "pictures.h"

namespace art {
namespace {

// An 8-bit index can address no more than 256 colour table entries.
constexpr int kMaxColours = 256;
constexpr int kMaxExact = 64;
constexpr int kExactMinPixels = 24;  // a colour this common counts as flat

// Sums are weighted by pixel count, so a mean leans towards the shades used most. mean() divides
// by count, which must not be zero; choosePalette makes a box only when it has a colour to add.
struct Box {
    int count = 0;
    long long r = 0, g = 0, b = 0;
    QRgb mean() const { return qRgb(int(r / count), int(g / count), int(b / count)); }
};

// Keeps the top five bits of each channel as a 15-bit key: (200, 100, 50) gives 25, 12 and 6, so
// 25 * 1024 + 12 * 32 + 6 = 25990.
int boxOf(QRgb c) { return (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3; }

// A weighted squared distance, green counting most. It serves only for comparing, so no root is
// taken; the largest value, 9 * 255 * 255 = 585225, fits an int.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

std::vector<std::pair<QRgb, int>> byFrequency(const QHash<QRgb, int>& counts)
{
    std::vector<std::pair<QRgb, int>> v;
    v.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        v.emplace_back(it.key(), it.value());
    // QHash has no fixed order, so equal counts are ordered by colour value to give the same list
    // on every run.
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return v;
}

QList<QRgb> choosePalette(const QHash<QRgb, int>& counts)
{
    const auto colours = byFrequency(counts);
    QList<QRgb> palette;
    if (colours.size() <= std::size_t(kMaxColours)) {
        for (const auto& [c, n] : colours)
            palette.append(c);
        return palette;
    }
    QHash<int, Box> boxes;
    for (const auto& [c, n] : colours) {
        // Colours arrive most frequent first, so the flat ones take the first entries. Stopping at
        // 64 leaves at least 192 for the boxes.
        if (palette.size() < kMaxExact && n >= kExactMinPixels) {
            palette.append(c);
            continue;
        }
        Box& box = boxes[boxOf(c)];
        box.count += n;
        box.r += qlonglong(qRed(c)) * n;
        box.g += qlonglong(qGreen(c)) * n;
        box.b += qlonglong(qBlue(c)) * n;
    }
    std::vector<Box> ranked(boxes.begin(), boxes.end());
    std::sort(ranked.begin(), ranked.end(),
              [](const Box& a, const Box& b) { return a.count > b.count; });
    for (const Box& box : ranked) {
        if (palette.size() == kMaxColours)
            break;
        // A mean can equal a colour already chosen; skipping it leaves the entry for a later box.
        if (!palette.contains(box.mean()))
            palette.append(box.mean());
    }
    return palette;
}

int nearest(const QList<QRgb>& palette, QRgb c)
{
    int best = 0;
    // The strict comparison keeps the lowest index on a tie.
    for (int i = 1; i < palette.size(); ++i) {
        if (distance(palette[i], c) < distance(palette[best], c))
            best = i;
    }
    return best;
}

}  // namespace

QImage toIndexed8(const QImage& image)
{
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x)
            ++counts[src.pixel(x, y) | 0xff000000u];
    }
    const QList<QRgb> palette = choosePalette(counts);
    QImage out(src.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    // Remembers the index found for each colour, so the palette is searched once per distinct
    // colour and not once per pixel.
    QHash<QRgb, int> index;
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y) | 0xff000000u;
            auto it = index.find(c);
            if (it == index.end())
                it = index.insert(c, nearest(palette, c));
            out.setPixel(x, y, uint(*it));
        }
    }
    return out;
}

}  // namespace art
