/*
 * Runs a piece of work once, from whichever timer fires first: the one queued by a paint or the
 * one-second fallback. The helper is the window's child, so its destruction cancels both.
 */
#include "platform/gui/firstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace platform {
namespace {

class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget* window, std::function<void()> work)
        : QObject(window), work_(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { Run(); });
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        // The picture reaches the server once every paint of this round is done.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { Run(); });
        return false;
    }

private:
    static constexpr int kLatestMs = 1000;

    void Run()
    {
        if (!work_)
            return;
        parent()->removeEventFilter(this);
        // work_ is emptied before the call, so another queued timer, even one firing in an event
        // loop the work opens, finds nothing to run.
        std::exchange(work_, nullptr)();
        deleteLater();
    }

    std::function<void()> work_;
};

}  // namespace

void AfterFirstPaint(QWidget* window, std::function<void()> work)
{
    new FirstPaint(window, std::move(work));
}

}  // namespace platform
