#include "platform/gui/decoration.h"

#include "platform/gui/placement.h"

#include <QWidget>

namespace platform {

void ShowNewTitle(QWidget* window)
{
    // One pixel is enough: the title bar is redrawn with whatever frame comes next.
    if (window && window->isVisible() && CompositorPlacesWindows())
        window->update(0, 0, 1, 1);
}

}  // namespace platform
