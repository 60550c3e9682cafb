// The time display: a panel of seven labels showing hours, minutes, seconds and hundredths
// with their marks ("00h 00' 00\" 00"), whose font size follows the panel's width.
//
// Use from a window:
//     auto* d = new TLabelHeure(parent);   // 185 x 41, raised bevel, not loading
//     d->BeginLoading();                   // optional: layout requests are skipped...
//     d->setPalette(...); d->setFont(...); // ...while the window sets it up
//     d->Loaded();                         // first layout, at the current size
//     d->SetBounds(x, y, w, h);            // lays out for w x h, then moves and resizes
//     d->SetCsec(chrono.CSec);             // on every tick: repaints only what changed
//
// Colours come from the panel's palette: Window fills the panel, WindowText draws the digits.
// The labels are transparent and always show the panel's current Window colour. From their
// first layout on, they keep the font (family, weight, style) and the WindowText colour the
// panel had at that moment; later layouts change only the font size. So set the palette and
// the font before the first layout (Loaded, SetBounds, or the first resize when shown).
//
// Other widgets may be parented inside the display (the main window's alarm mark); the
// layout never touches them, and like every child they are deleted with the display.
#pragma once

#include "platform/gui/label.h"

#include <QChar>
#include <QFrame>
#include <QString>
#include <cstdint>

class QResizeEvent;

class TLabelHeure : public QFrame {
    Q_OBJECT
public:
    // The marks a stored form leaves out because they are the defaults. The fields start as
    // NUL all the same; the labels show these from creation.
    static constexpr char16_t kDefautSeparateurH = u'h';
    static constexpr char16_t kDefautSeparateurM = u'\'';
    static constexpr char16_t kDefautSeparateurS = u'"';
    // Longest text a field keeps.
    static constexpr int kLongueurMax = 255;

    explicit TLabelHeure(QWidget* parent = nullptr);
    ~TLabelHeure() override;

    // Owned by the display, created in this order. Labels of the platform's own (QLabels
    // that paint from pictures of their texts over the panel).
    platform::TLabel* LabelH = nullptr;     // shows Heure
    platform::TLabel* LabelM = nullptr;     // shows Min
    platform::TLabel* LabelS = nullptr;     // shows Sec
    platform::TLabel* LabelC = nullptr;     // shows Csec
    platform::TLabel* LabelSepH = nullptr;  // mark after the hours
    platform::TLabel* LabelSepM = nullptr;  // mark after the minutes
    platform::TLabel* LabelSepS = nullptr;  // mark after the seconds

    // Font size in points as last computed by the layout (0 before the first one). It may be
    // 0 or negative for a display narrower than 16 px; the labels then get a 1 px font.
    std::int16_t TaillePolice = 0;

    // The four fields: the last text set, empty at first (the labels show "00").
    QString Heure() const { return FHeure; }
    QString Min() const { return FMin; }
    QString Sec() const { return FSec; }
    QString Csec() const { return FCsec; }

    // Each setter compares the text (cut to kLongueurMax) with its own field, exactly. If it
    // differs, the label shows it, the field keeps it, and the label is painted before the
    // setter returns. An unchanged text costs one comparison and no painting.
    void SetHeure(const QString& text);
    void SetMin(const QString& text);
    void SetSec(const QString& text);
    void SetCsec(const QString& text);

    // The three marks: the last one set, NUL at first (the labels show the defaults).
    QChar separateurH() const { return FSeparateurH; }
    QChar separateurM() const { return FSeparateurM; }
    QChar separateurS() const { return FSeparateurS; }

    // Same rule as the text setters. Setting NUL on a fresh display changes nothing; after
    // another mark, NUL leaves the mark empty.
    void SetSeparateurH(QChar mark);
    void SetSeparateurM(QChar mark);
    void SetSeparateurS(QChar mark);

    // The loading state: every layout request is skipped until Loaded, which ends it and
    // lays the labels out at the current size. A display made in code is not loading.
    void BeginLoading() { loading_ = true; }
    void Loaded();
    bool IsLoading() const { return loading_; }

    // Lays the labels out for w x h, then sets the geometry (which lays out again on the
    // resize event that follows, as every resize does).
    void SetBounds(int left, int top, int w, int h);

    // The bevel: raised by default, lowered for the main window's sunken look.
    void SetBevelLowered(bool lowered = true);

    // The time as the labels show it, in one text ("00h 05' 12\" 34"), for what speaks it
    // (an accessible object). Without the hundredths it changes at most once a second while
    // running, and TexteChange says when.
    QString TexteAffiche(bool avecCentiemes = true) const;

signals:
    // What TexteAffiche(false) gives has changed: a field other than the hundredths, or a
    // mark. The hundredths, which change a hundred times a second, say nothing.
    void TexteChange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetField(QString& field, platform::TLabel* label, const QString& text);
    void SetMark(QChar& field, platform::TLabel* label, QChar mark);
    void PlaceLabels(int w, int h);
    void ApplyFontSize();

    QString FHeure, FMin, FSec, FCsec;
    QChar FSeparateurH{u'\0'}, FSeparateurM{u'\0'}, FSeparateurS{u'\0'};
    bool loading_ = false;
    bool fontFixed_ = false;  // the labels' own font and colour were taken from the panel
};
