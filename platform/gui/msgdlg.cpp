/*
 * Builds modal message boxes with French captions and turns the button clicked into a modal
 * result. Each request is first written down as a record, which goes to the installed hook if
 * there is one; otherwise a Qt message box is built from it and run over an owner window. One
 * table of buttons drives the captions in the record, the buttons added and the result looked up
 * afterwards. The hook is state shared by the whole process.
 */
#include "platform/gui/msgdlg.h"

#include "platform/gui/modal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <utility>
#include <vector>

namespace platform {

namespace {

MessageBoxHook& Hook()
{
    // Built at the first call, so a hook can be set even while other static objects are being
    // initialised.
    static MessageBoxHook hook;
    return hook;
}

// The order here decides the order of the buttons and which is the default: mbCancel | mbYes gives
// Yes, then Cancel, with Yes the default.
constexpr std::array<std::pair<TMsgDlgBtn, TModalResult>, 8> kButtons{{
    {mbYes, mrYes},
    {mbNo, mrNo},
    {mbOK, mrOk},
    {mbCancel, mrCancel},
    {mbAbort, mrAbort},
    {mbRetry, mrRetry},
    {mbIgnore, mrIgnore},
    {mbHelp, mrNone},
}};

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The window a box stands over. Between two boxes the window manager may not have given the
// focus back yet, and a box without an owner opens anywhere, transient for nothing of ours.
QWidget* BoxOwner()
{
    // The modal window comes first because it blocks input to the others.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized() && !(window->windowType() == Qt::Popup) &&
            !qobject_cast<QMessageBox*>(window))
            return window;
    }
    return nullptr;
}

// Shows the box for real, or hands it to the hook; the result is a modal result.
int Show(const MessageBoxRecord& record, TMsgDlgButtons buttons)
{
    // The hook's answer is returned unchecked, before any widget is created.
    if (Hook())
        return Hook()(record);
    QMessageBox box(IconOf(record.type), record.caption, record.text, QMessageBox::NoButton,
                    BoxOwner());
    std::vector<std::pair<QPushButton*, TModalResult>> pushed;
    for (const auto& [button, result] : kButtons) {
        if (!(buttons & button))
            continue;
        // One role for all: Qt groups buttons by role, so mixed roles could reorder them.
        QPushButton* b = box.addButton(MsgDlgButtonCaption(button), QMessageBox::ActionRole);
        pushed.emplace_back(b, result);
        // Cancel wins over No: with Yes, No and Cancel, the test for No fails because mbCancel is
        // set.
        if (button == mbCancel || (button == mbNo && !(buttons & mbCancel)))
            box.setEscapeButton(b);
    }
    // With no known button bit set the list is empty, and front() would be undefined.
    if (!pushed.empty())
        box.setDefaultButton(pushed.front().first);
    ExecModal(&box);
    // Buttons are matched by pointer, as the box still owns them here.
    for (const auto& [b, result] : pushed)
        if (box.clickedButton() == b)
            return result;
    return mrCancel;  // closed by its title bar
}

}  // namespace

QString MsgDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Avertissement");
    case TMsgDlgType::mtError:
        return QStringLiteral("Erreur");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirmation");
    case TMsgDlgType::mtCustom:
        break;
    }
    return {};
}

QString MsgDlgButtonCaption(TMsgDlgBtn button)
{
    // The ampersand marks the shortcut letter and stays in the record, so a hook sees "&Oui".
    switch (button) {
    case mbYes:
        return QStringLiteral("&Oui");
    case mbNo:
        return QStringLiteral("&Non");
    case mbOK:
        return QStringLiteral("&OK");
    case mbCancel:
        return QStringLiteral("&Annuler");
    case mbAbort:
        return QStringLiteral("&Abandonner");
    case mbRetry:
        return QStringLiteral("&Réessayer");
    case mbIgnore:
        return QStringLiteral("&Ignorer");
    case mbHelp:
        return QStringLiteral("&Aide");
    }
    return {};
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }
// A copy, so it can be put back after another hook is set.
MessageBoxHook CurrentMessageBoxHook() { return Hook(); }

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/)
{
    MessageBoxRecord record;
    record.caption = MsgDlgCaption(type);
    if (record.caption.isEmpty())
        record.caption = QApplication::applicationDisplayName();
    record.text = text;
    record.type = type;
    for (const auto& [button, result] : kButtons)
        if (buttons & button)
            record.buttons << MsgDlgButtonCaption(button);
    return Show(record, buttons);
}

void ShowErrorBox(const QString& caption, const QString& text)
{
    // The caption list and the mask passed to Show must name the same button.
    MessageBoxRecord record{caption, text, TMsgDlgType::mtError, {MsgDlgButtonCaption(mbOK)}};
    Show(record, mbOK);
}

}  // namespace platform
