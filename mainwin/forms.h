// The program's five windows, made at start-up in this order and living until it ends.
#pragma once

#include "platform/construction.h"

#include <QString>

class TSDIAppForm;
class TAboutBox;
class TMinuterieDlg;
class TReveilDlg;
class TpreferencesDlg;

extern TSDIAppForm* SDIAppForm;
extern TAboutBox* AboutBox;
extern TMinuterieDlg* MinuterieDlg;
extern TReveilDlg* ReveilDlg;
extern TpreferencesDlg* preferencesDlg;

// The main window first (its settings file in `programDir`), then the about box and the
// three option dialogs, each handed the main window's chrono (and the alarm its mark).
// Made WhenNeeded (the program's start-up), each leaves what its first use needs until then.
void CreateForms(const QString& programDir,
                 platform::Construction parts = platform::Construction::AtOnce);

// The dialogs, then the main window; every global is null afterwards.
void DestroyForms();
