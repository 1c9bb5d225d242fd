/*
 * Draws SVG artwork into images and keeps a table of drawings started ahead of time on worker
 * threads. A prepare call files a future under a text key made from path, size and ratio; the
 * matching render or skin call builds its key the same way, takes the future out, and draws on the
 * spot if there is none. Skins pass through a hard-edge step and have one more source, raw pixel
 * files in the resources, written and read by the functions at the end. One mutex guards the
 * table, and the take calls fetch their picture after releasing it.
 */
#include "ui/artwork.h"

#include <QFileInfo>
#include <QPainter>
#include <QResource>
#include <QSysInfo>
#include <QtEndian>
#include <QSvgRenderer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "platform/resources.h"

namespace ui {
namespace {

// An entry leaves the map in the same locked step that moves its future out, so a future found in
// the map has not been taken yet and can be polled or waited on.
struct Prepared {
    std::mutex mutex;
    std::map<QString, std::future<QImage>> images;
};
Prepared& prepared() {
    static Prepared p;
    return p;
}

QString svgKey(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    // ":/skin.svg" at 1000 by 400 and ratio 1.5 gives "svg :/skin.svg 1000x400 @1.5". A request
    // that differs in any of these parts misses the prepared picture.
    return QStringLiteral("svg %1 %2x%3 @%4").arg(resourcePath).arg(logicalSize.width()).arg(logicalSize.height()).arg(dpr);
}

QImage drawSvg(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    if (dpr <= 0) dpr = 1.0;
    // Rounded up, so that a part pixel at the right or bottom still gets a whole one: 101 wide at
    // 1.25 is 126.25, which makes 127.
    const QSize device(int(std::ceil(logicalSize.width() * dpr)),
                       int(std::ceil(logicalSize.height() * dpr)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary memory. The fill is also what is returned when the SVG cannot
    // be read.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    }
    // Set only after painting: a painter on an image that already carries a ratio works in logical
    // units, and would scale the device-sized rectangle above a second time.
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace

void prepareImage(const QString& name, std::function<QImage()> draw) {
    std::lock_guard lock(prepared().mutex);
    // The async policy starts the drawing at once; a deferred one would never report ready to the
    // zero-second polls. Preparing a name again replaces its entry, and letting go of the old
    // future waits for the old drawing to end.
    prepared().images[name] = std::async(std::launch::async, std::move(draw));
}

void prepareSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    platform::ensureResources();
    // The lambda copies its arguments, since it may still be running after the caller's string is
    // gone.
    prepareImage(svgKey(resourcePath, logicalSize, dpr),
                 [=] { return drawSvg(resourcePath, logicalSize, dpr); });
}

std::optional<QImage> takePreparedImage(const QString& name) {
    std::future<QImage> image;
    {
        std::lock_guard lock(prepared().mutex);
        const auto it = prepared().images.find(name);
        if (it == prepared().images.end()) return std::nullopt;
        image = std::move(it->second);
        prepared().images.erase(it);
    }
    // Outside the lock, so other threads can use the table while this one waits. An exception
    // thrown by the drawing comes out here.
    return image.get();
}

std::optional<QImage> takePreparedImageIfReady(const QString& name) {
    std::future<QImage> image;
    {
        std::lock_guard lock(prepared().mutex);
        const auto it = prepared().images.find(name);
        if (it == prepared().images.end() ||
            it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return std::nullopt;
        }
        image = std::move(it->second);
        prepared().images.erase(it);
    }
    return image.get();
}

void dropFinishedPreparedImages() {
    // Declared outside the locked block, so the pictures are freed after the mutex is released.
    std::vector<std::future<QImage>> finished;
    {
        std::lock_guard lock(prepared().mutex);
        auto& images = prepared().images;
        for (auto it = images.begin(); it != images.end();) {
            if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                finished.push_back(std::move(it->second));
                it = images.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void dropPreparedImages() {
    // Swapped out whole, so the mutex is not held through the waiting; anything prepared after the
    // swap stays in the table.
    std::map<QString, std::future<QImage>> images;
    {
        std::lock_guard lock(prepared().mutex);
        images.swap(prepared().images);
    }
    // Each future waits for its drawing as it goes.
}

QImage renderSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    platform::ensureResources();
    // Settled before the key is built, so a ratio of 0 finds the picture prepared for 1.0.
    if (dpr <= 0) dpr = 1.0;
    if (auto image = takePreparedImage(svgKey(resourcePath, logicalSize, dpr))) return *image;
    return drawSvg(resourcePath, logicalSize, dpr);
}

// Pixmaps belong to the GUI thread, which is why the workers deal in QImage and the conversion
// comes last.
QPixmap renderSvg(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    return QPixmap::fromImage(renderSvgImage(resourcePath, logicalSize, dpr));
}

namespace {

constexpr char kSkinMagic[4] = {'M', 'Y', 'S', 'K'};
constexpr qsizetype kSkinHeader = 12;

QString skinKey(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    // The prefix keeps a skin apart from the soft-edged picture of the same SVG, size and ratio.
    return QStringLiteral("skin ") + svgKey(resourcePath, logicalSize, dpr);
}

// Cuts at half coverage: 0x80336699 (alpha 128) becomes 0xFF336699, while alpha 127 becomes 0. On
// premultiplied values, forcing the alpha up would leave the edge pixels darkened.
QImage hardEdged(QImage drawn) {
    QImage img = std::move(drawn).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Not premultiplied: an edge pixel keeps the art's own colour.
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xFF000000u) : 0u;
        }
    }
    // Every pixel is now opaque or zero, which reads the same premultiplied.
    img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}

// Header and pixels, checked; the pixels in the file's own byte order.
std::optional<std::pair<QSize, const char*>> skinFile(QByteArrayView bytes) {
    // The length is tested first, so the magic and both sizes are read only from bytes that exist.
    if (bytes.size() < kSkinHeader || std::memcmp(bytes.data(), kSkinMagic, 4) != 0) return std::nullopt;
    const quint32 width = qFromLittleEndian<quint32>(bytes.data() + 4);
    const quint32 height = qFromLittleEndian<quint32>(bytes.data() + 8);
    // The cap comes before the multiplication and keeps it in range: 16384 x 16384 x 4 is 2^30.
    // The length must match exactly, so 1000 x 400 needs 1,600,012 bytes, and a cut or padded file
    // is refused.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        bytes.size() != kSkinHeader + qsizetype(width) * height * 4) {
        return std::nullopt;
    }
    return std::pair{QSize(int(width), int(height)), bytes.data() + kSkinHeader};
}

QImage builtInSkin(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    const QResource file(builtInSkinPath(resourcePath, logicalSize, dpr));
    if (!file.isValid()) return {};
    // The path is made from the logical size but the header holds device pixels: 1000 x 400 at 1.5
    // must read 1500 x 600.
    const QSize wanted = (QSizeF(logicalSize) * dpr).toSize();
    // Built uncompressed; were it ever packed, the header would not read and the skin is drawn.
    const auto skin = skinFile(QByteArrayView(file.data(), file.size()));
    if (!skin || skin->first != wanted) return {};
    const auto [size, pixels] = *skin;
    // Stored as it is drawn with: the picture is read straight from the program's own pages,
    // with no copy to make (and no fresh memory to fault in) on the way to the first frame.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian && reinterpret_cast<quintptr>(pixels) % 4 == 0) {
        // Rows follow each other without gaps. Given a const pointer, QImage makes its own copy
        // before any write, so the resource's bytes are not modified.
        QImage borrowed(reinterpret_cast<const uchar*>(pixels), size.width(), size.height(), size.width() * 4,
                        QImage::Format_ARGB32_Premultiplied);
        borrowed.setDevicePixelRatio(dpr);
        return borrowed;
    }
    // On a big-endian machine, or with pixels off a 4-byte boundary, the rows are converted into
    // an image of their own.
    return skinFromFileBytes(QByteArrayView(file.data(), file.size()), dpr);
}

}  // namespace

QImage drawSkin(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    return hardEdged(drawSvg(resourcePath, logicalSize, dpr));
}

QImage skinImage(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    platform::ensureResources();
    if (dpr <= 0) dpr = 1.0;
    // Asked first because its worker has already made the choice between built-in and drawn that
    // follows here.
    if (auto image = takePreparedImage(skinKey(resourcePath, logicalSize, dpr))) return *image;
    if (QImage skin = builtInSkin(resourcePath, logicalSize, dpr); !skin.isNull()) return skin;
    return drawSkin(resourcePath, logicalSize, dpr);
}

void prepareSkin(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    platform::ensureResources();
    if (dpr <= 0) dpr = 1.0;
    prepareImage(skinKey(resourcePath, logicalSize, dpr), [=] {
        if (QImage skin = builtInSkin(resourcePath, logicalSize, dpr); !skin.isNull()) return skin;
        return drawSkin(resourcePath, logicalSize, dpr);
    });
}

QString builtInSkinPath(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    // The folder and the last suffix are dropped, so SVGs of the same base name in different
    // folders share one path.
    return QStringLiteral(":/skins/%1-%2x%3@%4.argb")
        .arg(QFileInfo(resourcePath).completeBaseName())
        .arg(logicalSize.width())
        .arg(logicalSize.height())
        .arg(dpr);
}

QByteArray skinFileBytes(const QImage& skin) {
    const QImage img = skin.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Left uninitialised because the header and the rows below write every byte.
    QByteArray bytes(kSkinHeader + qsizetype(img.width()) * img.height() * 4, Qt::Uninitialized);
    char* out = bytes.data();
    std::memcpy(out, kSkinMagic, 4);
    qToLittleEndian<quint32>(quint32(img.width()), out + 4);
    qToLittleEndian<quint32>(quint32(img.height()), out + 8);
    out += kSkinHeader;
    // Goes by scan line because the image's stride may be wider than its pixels, while the file's
    // rows are packed.
    for (int y = 0; y < img.height(); ++y, out += img.width() * 4) {
        qToLittleEndian<quint32>(img.constScanLine(y), img.width(), out);
    }
    return bytes;
}

QImage skinFromFileBytes(QByteArrayView bytes, qreal dpr) {
    const auto skin = skinFile(bytes);
    if (!skin) return {};
    const auto [size, pixels] = *skin;
    // If this allocation fails the image is null with height 0, so the loop copies nothing and the
    // caller gets a null image.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    const char* in = pixels;
    for (int y = 0; y < img.height(); ++y, in += img.width() * 4) {
        qFromLittleEndian<quint32>(in, img.width(), img.scanLine(y));
    }
    img.setDevicePixelRatio(dpr);
    return img;
}

}  // namespace ui
