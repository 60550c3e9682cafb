// The floor: a Qt window whose 100 Hz precise timer, started by the first key press, does
// nothing. What any 100 Hz stopwatch pays before it paints anything.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
protected:
    void keyPressEvent(QKeyEvent*) override
    {
        if (tick_.isActive())
            return;
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.start(10);
    }

private:
    QTimer tick_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.resize(425, 212);
    window.show();
    return app.exec();
}
