/*
 * Creates and destroys the program's windows and holds the global pointers to them. Track stores
 * each new window in its global and clears it again when Qt reports the window destroyed. Creation
 * and destruction run in opposite orders.
 */
#include "mainwin/forms.h"

#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "mainwin/sdimain.h"

TSDIAppForm* SDIAppForm = nullptr;
TAboutBox* AboutBox = nullptr;
TMinuterieDlg* MinuterieDlg = nullptr;
TReveilDlg* ReveilDlg = nullptr;
TpreferencesDlg* preferencesDlg = nullptr;

namespace {

// The dialogs are children of the main window: a global must not outlive its window,
// however the window goes.
template <typename T>
T* Track(T* window, T*& global)
{
    global = window;
    QObject::connect(window, &QObject::destroyed, [&global, window] {
        // The comparison keeps a late destruction from clearing a global that already points to a
        // newer window.
        if (global == window)
            global = nullptr;
    });
    return window;
}

}  // namespace

void CreateForms(const QString& programDir, platform::Construction parts)
{
    Track(new TSDIAppForm(programDir, nullptr, parts), SDIAppForm);
    Track(new TAboutBox(SDIAppForm, parts), AboutBox);
    Track(new TMinuterieDlg(SDIAppForm->chrono, SDIAppForm, parts), MinuterieDlg);
    Track(new TReveilDlg(SDIAppForm->chrono, SDIAppForm->LabelAl, SDIAppForm, parts), ReveilDlg);
    Track(new TpreferencesDlg(SDIAppForm->chrono, SDIAppForm, parts), preferencesDlg);
}

void DestroyForms()
{
    // The dialogs were handed chrono, which the main window's destructor deletes, so they go
    // first.
    delete preferencesDlg;
    delete ReveilDlg;
    delete MinuterieDlg;
    delete AboutBox;
    delete SDIAppForm;
    preferencesDlg = nullptr;
    ReveilDlg = nullptr;
    MinuterieDlg = nullptr;
    AboutBox = nullptr;
    SDIAppForm = nullptr;
}
