// Modal windows in tests.
//
// The platform's box hook answers a message box at once, for the tests that only need the
// answer; their hooks keep a RepeatGuard. ModalAnswers leaves boxes and dialogs real: each
// runs its own modal loop and receives what the test sends it once it is up and holds the
// keyboard (real key presses and releases through XTest, for instance), so that what a key
// does around a box can be seen.
//
// Both must end: the same box answered again and again is a loop the test would never
// leave, so past a few rounds in a row the test program stops, naming the box.
#pragma once

#include "platform/gui/msgdlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

namespace testing_support {

// Stops the test program when the same box comes back more than `rounds` times in a row.
class RepeatGuard {
public:
    explicit RepeatGuard(int rounds = 5) : rounds_(rounds) {}

    void Seen(const QString& caption, const QString& text)
    {
        const QString box = caption + u'\n' + text;
        count_ = box == last_ ? count_ + 1 : 1;
        last_ = box;
        if (count_ > rounds_)
            qFatal("the box \"%s\" came back %d times in a row: it would be answered for ever",
                   qPrintable(text), count_);
    }
    void Reset()
    {
        last_.clear();
        count_ = 0;
    }

private:
    int rounds_;
    QString last_;
    int count_ = 0;
};

// Real modal windows, answered from inside their loops. It removes the box hook for its
// lifetime, so that boxes are shown for real; each modal window that comes up and becomes
// the active window is handed once to `answer`, which sends it what a user would. The same
// window coming back more than `rounds` times in a row stops the test program.
class ModalAnswers : public QObject {
public:
    using Answer = std::function<void(QWidget* modal)>;

    explicit ModalAnswers(Answer answer = {}, int rounds = 5)
        : answer_(std::move(answer)), guard_(rounds)
    {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start();
    }
    ~ModalAnswers() override { poll_.stop(); }
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    void SetAnswer(Answer answer) { answer_ = std::move(answer); }

    // Each message box answered: caption, text, kind left out, button captions.
    std::vector<platform::MessageBoxRecord> boxes;
    // Every modal window answered, boxes and dialogs, by its caption.
    QStringList captions;

protected:
    // A window hidden is done with: its next showing is answered again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == current_ && event->type() == QEvent::Hide) {
            current_->removeEventFilter(this);
            current_ = nullptr;
        }
        return false;
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == current_ || !modal->isVisible() || !modal->isActiveWindow())
            return;
        current_ = modal;
        modal->installEventFilter(this);
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            platform::MessageBoxRecord record;
            record.caption = box->windowTitle();
            record.text = text = box->text();
            for (QAbstractButton* b : box->buttons())
                record.buttons << b->text();
            boxes.push_back(record);
        }
        captions << modal->windowTitle();
        guard_.Seen(modal->windowTitle(), text);
        if (answer_)
            answer_(modal);
    }

    Answer answer_;
    RepeatGuard guard_;
    platform::ScopedMessageBoxHook realBoxes_{{}};
    QTimer poll_;
    QPointer<QWidget> current_;
};

}  // namespace testing_support
