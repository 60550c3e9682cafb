/*
 * Turns a window's outer width and height into whole-number units, then derives the rectangles and
 * font sizes from them. Rounding comes first, so equal multiples of a unit agree to the pixel.
 * Nothing is kept between calls.
 */
#include "mainwin/disposition.h"

#include "platform/time/timevalue.h"

#include <algorithm>

using platform::Nearest;

int HauteurPour(int largeur, long double rapport)
{
    return Nearest(static_cast<double>(largeur * rapport));
}

Disposition Disposer(int W, int H, long double rapport, int largeurGrille)
{
    const int uH = Nearest(H / 60.0);
    const int mX = Nearest(W / 20.0);
    // Two margins and seven columns share the width: at W = 440, mX is 22 and uW is 396 / 7 =
    // 56.57, rounded to 57.
    const int uW = Nearest((W - 2.0 * mX) / 7.0);
    const int uR = Nearest(static_cast<double>((H - 50) / (rapport * 13)));
    const int fS = Nearest(7.0 * W / 200.0);

    Disposition d;
    d.policeMaskEdit1 = Nearest(fS * 2.3);
    d.policeCompteur = 2 * fS;
    d.policeMoyenne = fS;
    d.policeLabelAl = Nearest(fS * 0.7);
    d.policeGrille = Nearest(fS * 0.7);
    d.colonne0 = Nearest(largeurGrille * 0.06);
    d.colonnes12 = Nearest(largeurGrille * 0.4);
    d.hauteurLigne = std::max(1, Nearest(uR * 0.7));

    // Later positions read back these clamped sizes, so the order of the assignments matters: with
    // uR = -1, startStopBtn is 0 high and tInterBtn starts at uH itself.
    const auto rect = [](int left, int top, int width, int height) {
        return QRect(left, top, std::max(0, width), std::max(0, height));
    };
    d.chronoBtn = rect(mX, uH, 3 * uW, uR);
    d.minutBtn = rect(mX + d.chronoBtn.width(), uH, 3 * uW, uR);
    d.labelHeure1 = rect(mX, uH + d.chronoBtn.height() + 1, 6 * uW, 2 * uR);
    d.labelAl = rect(2, Nearest(uR * 1.4), uW, uR);
    const int right = mX + d.labelHeure1.width() + 1;
    d.startStopBtn = rect(right, uH, uW, uR);
    d.tInterBtn = rect(right, uH + d.startStopBtn.height(), uW, uR);
    d.aZeroBtn = rect(right, uH + d.startStopBtn.height() + d.tInterBtn.height(), uW, uR);
    const int below = 3 * uR + uH + 2;
    d.maskEdit1 = rect(mX, below, Nearest(uW * 4.8), 2 * uR);
    d.labelRepet = rect(mX + d.maskEdit1.width(), below, Nearest(uW * 1.2), 2 * uR);
    d.stringGrid1 = rect(mX, below, 7 * uW, 5 * uR);
    d.labelMoyenne = rect(mX, 8 * uR + uH, 3 * uW, uR);
    d.labelMoy = rect(mX + d.labelMoyenne.width(), 8 * uR + uH, 3 * uW, uR);
    return d;
}
