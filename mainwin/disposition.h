// The proportional layout's rule: from the window's outer size and its proportion, the place
// of every control and the size of every font. Arithmetic only, so that a table checks it
// without a window; the window applies it (PlaceControles).
#pragma once

#include <QRect>

// The outer height that `rapport` gives a window `largeur` wide.
int HauteurPour(int largeur, long double rapport);

struct Disposition {
    // In the client area; LabelAl's inside LabelHeure1. A size below zero is zero (a window
    // under 50 pixels high has no row unit), and what follows a control starts after its size.
    QRect chronoBtn, minutBtn, labelHeure1, labelAl, startStopBtn, tInterBtn, aZeroBtn, maskEdit1,
        labelRepet, stringGrid1, labelMoyenne, labelMoy;
    // Points.
    int policeMaskEdit1 = 0, policeCompteur = 0, policeMoyenne = 0, policeLabelAl = 0,
        policeGrille = 0;
    // The grid's columns come from its width before this pass: they catch up with it at the
    // next pass of the same resize.
    int colonne0 = 0, colonnes12 = 0, hauteurLigne = 1;
};

// Throws platform::EInvalidOp when a unit is no number or does not fit an integer.
Disposition Disposer(int W, int H, long double rapport, int largeurGrille);
