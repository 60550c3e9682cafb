// What a screen reader reads of the time display: one object, whose name is the time in words
// ("1 heure 2 minutes 5 secondes") and whose description is the hundredths ("37 centièmes").
// Qt would show assistive technologies the display's seven labels instead ("00", "h", ...),
// and the hundredths' label would tell them of a new text a hundred times a second; the
// labels are left out, and this object tells of a change once a second while the time runs
// (when the seconds, minutes or hours shown change) and when its owner asks (a stop, a lap,
// a reset), at most once a tick.
//
// The owner calls Top() once it has shown a tick's texts; nothing is told, and nothing done
// beyond a comparison, while no assistive technology listens.
#pragma once

#include <QString>

class TLabelHeure;

class LectureHeure {
public:
    explicit LectureHeure(TLabelHeure& display);
    // Once the display has made its labels: they stay out of the tree and silent.
    void TaitLesLabels();

    // The hours, minutes or seconds shown changed.
    void Change();
    // To be told again once the display shows the result of a command given now: the owner
    // shows at each tick the texts its component computed at the tick before, so after two.
    void AnnonceApres(int ticks = 2);
    // The owner has shown a tick's texts.
    void Top()
    {
        if (change_ || attente_ > 0)
            Annonce();
    }

    // What is read now.
    QString Nom() const;
    QString Description() const;

    // "1 heure 2 minutes 5 secondes": the parts that are not zero, "0 seconde" when all are;
    // a field that is no number is said as it stands.
    static QString EnMots(const QString& heures, const QString& minutes, const QString& secondes);
    // "37 centièmes", "1 centième".
    static QString Centiemes(const QString& centiemes);

private:
    void Annonce();

    TLabelHeure& display_;
    bool change_ = false;
    int attente_ = 0;
    QString nomDit_;  // the name last told of
};
