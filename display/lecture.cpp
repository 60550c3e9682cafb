/*
 * Gives assistive technologies the time display as a single object, with the time in French words
 * as its name and the hundredths as its description. A factory makes that object when Qt asks for
 * one, and its texts are worked out from the display's fields on each query. Field changes only
 * set a flag; Annonce, called repeatedly, turns the flag or an expired countdown into events. Many
 * changes between two calls thus give one announcement.
 */
#include "display/lecture.h"

#include "display/affiche.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QStringList>
#include <utility>

namespace {

// A field is empty until first set, while its label already shows "00"; this keeps the spoken text
// equal to the picture.
QString Champ(const QString& field) { return field.isEmpty() ? QStringLiteral("00") : field; }

// "0 seconde", "1 seconde", "2 secondes": French puts zero and one in the singular.
QString Quantite(const QString& field, const QString& unit, bool& zero)
{
    // "05" gives "5 minutes", without the leading zero. A text that is not a number is spoken as
    // it stands with a plural unit, and zero is false for it, so EnMots does not drop it.
    bool number = false;
    const int n = field.trimmed().toInt(&number);
    zero = number && n == 0;
    if (!number)
        return field + u' ' + unit + u's';
    return QString::number(n) + u' ' + unit + (n >= 2 ? QStringLiteral("s") : QString());
}

// The display as one object; the labels that make its picture are not in the tree. Other
// widgets set inside it (the alarm mark) are its children.
class AccessibleHeure final : public QAccessibleWidget {
public:
    explicit AccessibleHeure(TLabelHeure* display)
        : QAccessibleWidget(display, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        auto* display = static_cast<TLabelHeure*>(widget());
        if (t == QAccessible::Name)
            return display->Lecture().Nom();
        if (t == QAccessible::Description)
            return display->Lecture().Description();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return int(Autres().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> others = Autres();
        return index >= 0 && index < others.size()
                   ? QAccessible::queryAccessibleInterface(others.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An object that is not a widget casts to null, which is not in the list, and so gives -1
        // too.
        return child ? int(Autres().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    // The list is built afresh at each call, so indexes follow widgets added or removed later.
    // Windows are left out: a dialog parented to the display is not part of its picture.
    QList<QWidget*> Autres() const
    {
        auto* display = static_cast<TLabelHeure*>(widget());
        const QList<const QWidget*> parts = {
            display->LabelH,    display->LabelM,    display->LabelS,   display->LabelC,
            display->LabelSepH, display->LabelSepM, display->LabelSepS};
        QList<QWidget*> others;
        for (QWidget* w : display->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!parts.contains(w) && !w->isWindow())
                others << w;
        return others;
    }
};

QAccessibleInterface* Fabrique(const QString& classname, QObject* object)
{
    // Qt tries the object's class name, then those of its base classes, so a class derived from
    // TLabelHeure is served too. Null lets the search go on.
    if (classname == QLatin1String("TLabelHeure") && object && object->isWidgetType())
        return new AccessibleHeure(static_cast<TLabelHeure*>(object));
    return nullptr;
}

void Raise(TLabelHeure& display, QAccessible::Event type)
{
    QAccessibleEvent event(&display, type);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

LectureHeure::LectureHeure(TLabelHeure& display) : display_(display)
{
    // A static initialiser runs once, so the factory is installed a single time however many
    // displays are made.
    static const bool installed = [] {
        QAccessible::installFactory(Fabrique);
        return true;
    }();
    (void)installed;
}

// QLabel tells assistive technologies of every new text unless it has a name of its own.
void LectureHeure::TaitLesLabels()
{
    const QString noms[] = {QStringLiteral("heures"),   QStringLiteral("minutes"),
                            QStringLiteral("secondes"), QStringLiteral("centièmes"),
                            QStringLiteral("h"),        QStringLiteral("'"),
                            QStringLiteral("\"")};
    QWidget* const labels[] = {display_.LabelH,   display_.LabelM,    display_.LabelS,
                               display_.LabelC,   display_.LabelSepH, display_.LabelSepM,
                               display_.LabelSepS};
    // Names and labels are paired by index, so both lists must keep the same order. All seven
    // labels must exist before this is called.
    for (int i = 0; i < 7; ++i)
        labels[i]->setAccessibleName(noms[i]);
}

void LectureHeure::Change()
{
    if (QAccessible::isActive())
        change_ = true;
}

void LectureHeure::AnnonceApres(int ticks) { attente_ = ticks; }

QString LectureHeure::Nom() const
{
    return EnMots(Champ(display_.Heure()), Champ(display_.Min()), Champ(display_.Sec()));
}

QString LectureHeure::Description() const { return Centiemes(Champ(display_.Csec())); }

// Zero hours and minutes are left out: "00", "05", "12" gives "5 minutes 12 secondes". Zero
// seconds are said only when nothing else is: "01", "00", "00" gives "1 heure", and three zeros
// give "0 seconde".
QString LectureHeure::EnMots(const QString& heures, const QString& minutes, const QString& secondes)
{
    QStringList parts;
    bool zero = false;
    for (const auto& [field, unit] : {std::pair{heures, QStringLiteral("heure")},
                                      std::pair{minutes, QStringLiteral("minute")}}) {
        const QString said = Quantite(field, unit, zero);
        if (!zero)
            parts << said;
    }
    const QString said = Quantite(secondes, QStringLiteral("seconde"), zero);
    if (!zero || parts.isEmpty())
        parts << said;
    return parts.join(u' ');
}

QString LectureHeure::Centiemes(const QString& centiemes)
{
    bool zero = false;
    return Quantite(centiemes, QStringLiteral("centième"), zero);
}

void LectureHeure::Annonce()
{
    // The countdown comes due on the call that brings it to 0: after AnnonceApres(3), on the
    // third. At 0 it rests.
    const bool demande = attente_ > 0 && --attente_ == 0;
    // The flag is cleared before the early return, so a change noted earlier is not announced late
    // once assistive technologies become active again.
    const bool change = std::exchange(change_, false);
    if (!(demande || change) || !QAccessible::isActive())
        return;
    const QString nom = Nom();
    // A field change that leaves the words alike, such as "5" to "05", raises nothing. A due
    // countdown raises the event even for the same words.
    if (nom != nomDit_ || demande) {
        nomDit_ = nom;
        Raise(display_, QAccessible::NameChanged);
    }
    if (demande)
        Raise(display_, QAccessible::DescriptionChanged);
}
