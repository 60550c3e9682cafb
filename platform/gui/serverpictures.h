// Pictures kept by the display server and drawn by it into a window: once a picture is
// there, showing it again costs one small request instead of painting and sending its
// pixels. Only where the platform has such a server (X11); For() gives none elsewhere.
//
// What the server draws this way bypasses the window's backing store: the caller keeps the
// backing store right before anything flushes it (see TLabel).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>

class QWindow;

namespace platform {

class ServerPictures {
public:
    virtual ~ServerPictures() = default;

    // Pictures to be drawn into `window`; null where the platform keeps none or the
    // window's pixel format is not one this can send as is.
    static std::unique_ptr<ServerPictures> For(QWindow* window);

    // Keeps a copy of `picture` under `key`; false when the server could not take it.
    virtual bool Keep(const QString& key, const QImage& picture) = 0;
    virtual bool Has(const QString& key) const = 0;
    // Draws the `part` of the picture kept under `key` with its top left at `at` (device
    // pixels of the window) and sends the request now. False when there is no such picture.
    virtual bool Show(const QString& key, const QRect& part, QPoint at) = 0;
    virtual void Clear() = 0;
    virtual qsizetype Bytes() const = 0;
    virtual int Count() const = 0;
};

}  // namespace platform
