#include "platform/gui/decoration.h"

#include "platform/gui/placement.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>

namespace platform {

void ShowNewTitle(QWidget* window)
{
    // One pixel is enough: the title bar is redrawn with whatever frame comes next.
    if (window && window->isVisible() && CompositorPlacesWindows())
        window->update(0, 0, 1, 1);
    // On X11 the title is two properties, one of them sent through Xlib, whose half of the
    // connection would go out later on its own: the server's word of each change would
    // then wake the program twice. Sent now, both changes come back together.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (Display* display = x11 ? x11->display() : nullptr)
        XFlush(display);
}

}  // namespace platform
