/*
 * A derived dialog hands its buttons to WireButtons while it is being built, and their clicks then
 * reach the handlers it overrides. Each showing passes through showEvent to FormActivate. Keys
 * with no use here go on to the base class.
 */
#include "dialogs/dlgmodal.h"

#include "dialogs/dlgform.h"
#include "platform/gui/application.h"
#include "platform/gui/modal.h"

#include <QKeyEvent>
#include <QShowEvent>

namespace dialogs {

int TModalDialog::ShowModal() { return platform::ExecModal(this); }

void TModalDialog::WireButtons(platform::TBitBtn* ok, platform::TBitBtn* cancel,
                               platform::TBitBtn* help)
{
    ok_ = ok;
    cancel_ = cancel;
    help_ = help;
    // OK is connected without a null test, so it must exist; Cancel and Help may be null.
    ConnectModalButton(this, ok, [this] { OKBtnClick(); });
    if (cancel)
        ConnectModalButton(this, cancel, [this] { CancelBtnClick(); });
    if (help)
        platform::ConnectGuarded(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

void TModalDialog::showEvent(QShowEvent* event)
{
    TBuiltOnceForm::showEvent(event);
    OnDialogShown(
        this, event, [this] { FormActivate(); }, ok_);
}

void TModalDialog::keyPressEvent(QKeyEvent* event)
{
    // With neither button wired, Esc is accepted below and stops there, so the base class never
    // handles it.
    if (platform::TBitBtn* escape = cancel_ ? cancel_ : ok_) {
        if (EscapePresses(event, escape))
            return;
    } else if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // A Help button wins over the topic number. F1 is used up even when there is neither; with a
    // modifier it goes to the base class.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (help_)
            help_->click();
        else if (helpTopic_ != 0)
            platform::Guarded([this] { platform::Application().HelpContext(helpTopic_); });
        return;
    }
    TBuiltOnceForm::keyPressEvent(event);
}

}  // namespace dialogs
