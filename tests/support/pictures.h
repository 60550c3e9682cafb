// Two pictures compared pixel by pixel.
#pragma once

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace testing_support {

// How far apart two colours are: the largest difference of their red, green and blue.
inline int Levels(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The first pixel where `shown` differs from `expected` by more than `allowed` levels, said;
// empty when none does.
inline QString FirstDifference(const QImage& shown, const QImage& expected, int allowed = 0)
{
    if (shown.size() != expected.size())
        return QStringLiteral("the pictures differ in size");
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (Levels(shown.pixel(x, y), expected.pixel(x, y)) > allowed)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(shown.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16);
    return {};
}

}  // namespace testing_support
