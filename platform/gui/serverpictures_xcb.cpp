// Server pictures on X11: one pixmap a picture, copied into the window by the server. The
// requests go on Qt's own connection, so they keep their order with Qt's painting.
#include "platform/gui/serverpictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>

namespace platform {
namespace {

xcb_connection_t* Connection()
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// The window's depth when its pixels are 32-bit words that a Format_RGB32 image gives as
// they are (24-bit true colour, the server's byte order being the machine's); 0 otherwise.
uint8_t PlainDepth(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (lsb != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN))
        return 0;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return 0;
    const uint8_t depth = geometry->depth;
    free(geometry);
    if (depth != 24)
        return 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel == 32 ? depth : 0;
    return 0;
}

class XcbPictures final : public ServerPictures {
public:
    XcbPictures(xcb_connection_t* c, xcb_window_t window, uint8_t depth)
        : c_(c), window_(window), depth_(depth), gc_(xcb_generate_id(c))
    {
        // No GraphicsExpose or NoExpose event comes back for every copy.
        const uint32_t values[] = {0};
        xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, values);
        // Largest request, in bytes, less the put-image header.
        maxData_ = std::max<size_t>(4096, size_t(xcb_get_maximum_request_length(c_)) * 4 - 64);
    }
    ~XcbPictures() override
    {
        if (Connection() != c_)
            return;  // the connection went with the application
        Clear();
        xcb_free_gc(c_, gc_);
        xcb_flush(c_);
    }

    bool Keep(const QString& key, const QImage& picture) override
    {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        if (image.isNull() || image.width() > 0x7fff || image.height() > 0x7fff)
            return false;
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        // Checked: a server short of memory says so here, not later as a copy of nothing.
        const xcb_void_cookie_t made = xcb_create_pixmap_checked(
            c_, depth_, pixmap, window_, uint16_t(image.width()), uint16_t(image.height()));
        if (xcb_generic_error_t* error = xcb_request_check(c_, made)) {
            free(error);
            return false;
        }
        // In bands of rows, each within the largest request the server takes.
        const int rowsPerBand = std::max<int>(1, int(maxData_ / size_t(image.bytesPerLine())));
        for (int y = 0; y < image.height(); y += rowsPerBand) {
            const int rows = std::min(rowsPerBand, image.height() - y);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, uint16_t(image.width()),
                          uint16_t(rows), 0, int16_t(y), 0, depth_,
                          uint32_t(rows * image.bytesPerLine()), image.constScanLine(y));
        }
        Drop(key);
        pixmaps_.insert(key, {pixmap, image.size()});
        bytes_ += image.sizeInBytes();
        return true;
    }

    bool Has(const QString& key) const override { return pixmaps_.contains(key); }

    bool Show(const QString& key, const QRect& part, QPoint at) override
    {
        const auto it = pixmaps_.constFind(key);
        if (it == pixmaps_.cend())
            return false;
        const QRect from = part & QRect(QPoint(0, 0), it->size);
        if (from.isEmpty())
            return true;
        xcb_copy_area(c_, it->pixmap, window_, gc_, int16_t(from.x()), int16_t(from.y()),
                      int16_t(at.x()), int16_t(at.y()), uint16_t(from.width()),
                      uint16_t(from.height()));
        xcb_flush(c_);
        return true;
    }

    void Clear() override
    {
        for (const Kept& kept : std::as_const(pixmaps_))
            xcb_free_pixmap(c_, kept.pixmap);
        pixmaps_.clear();
        bytes_ = 0;
    }

    qsizetype Bytes() const override { return bytes_; }
    int Count() const override { return int(pixmaps_.size()); }

private:
    struct Kept {
        xcb_pixmap_t pixmap;
        QSize size;
    };
    void Drop(const QString& key)
    {
        const auto it = pixmaps_.find(key);
        if (it == pixmaps_.end())
            return;
        xcb_free_pixmap(c_, it->pixmap);
        bytes_ -= qsizetype(it->size.width()) * it->size.height() * 4;
        pixmaps_.erase(it);
    }

    xcb_connection_t* c_;
    xcb_window_t window_;
    uint8_t depth_;
    xcb_gcontext_t gc_;
    size_t maxData_ = 0;
    QHash<QString, Kept> pixmaps_;
    qsizetype bytes_ = 0;
};

}  // namespace

std::unique_ptr<ServerPictures> ServerPictures::For(QWindow* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->handle())
        return nullptr;
    const auto id = xcb_window_t(window->winId());
    const uint8_t depth = PlainDepth(c, id);
    if (depth == 0)
        return nullptr;
    return std::make_unique<XcbPictures>(c, id, depth);
}

}  // namespace platform
