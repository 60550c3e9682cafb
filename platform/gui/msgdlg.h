// Message dialogs with the platform's French captions and buttons, and the test hook
// through which every box passes (message dialogs and the application's error box).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/seam.h"

class QWidget;

namespace platform {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, in the order a dialog shows them.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbHelp = 1u << 7,
};
using TMsgDlgButtons = unsigned;

// Modal results.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// "Avertissement", "Erreur", "Information", "Confirmation"; empty for mtCustom.
QString MsgDlgCaption(TMsgDlgType type);
// "&Oui", "&Non", "&OK", "&Annuler", "&Abandonner", "&Réessayer", "&Ignorer", "&Aide".
QString MsgDlgButtonCaption(TMsgDlgBtn button);

// One box as shown: its caption, text, kind and the captions of its buttons in order.
struct MessageBoxRecord {
    QString caption;
    QString text;
    TMsgDlgType type = TMsgDlgType::mtInformation;
    QStringList buttons;
};

// Answers a box in place of the user: returns the modal result of the button "pressed"
// (mrNone or mrCancel stands for a box closed by its title bar).
using MessageBoxHook = std::function<int(const MessageBoxRecord&)>;

// Installs the hook; an empty one brings back real boxes. Tests install one for a scope.
void SetMessageBoxHook(MessageBoxHook hook);
MessageBoxHook CurrentMessageBoxHook();
using ScopedMessageBoxHook = ScopedSeam<&CurrentMessageBoxHook, &SetMessageBoxHook>;

// A modal box with the kind's caption and icon, centred on the active window, its parent (on
// the screen when there is none); returns the modal result of the button pressed. A box
// closed by its title bar or Esc answers as its Cancel button, or its No button when it has
// no Cancel; mrCancel when it has neither.
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

// The box behind the application's error box: caption, error icon, one "&OK" button.
void ShowErrorBox(const QString& caption, const QString& text);

}  // namespace platform
