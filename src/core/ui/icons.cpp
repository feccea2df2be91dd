#include "core/ui/icons.h"

#include "core/assets.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace Tavrin {

namespace {

QSvgRenderer& rendererFor(const QString& asset)
{
    static QHash<QString, QSvgRenderer*> renderers;
    QSvgRenderer*& renderer = renderers[asset];
    if (!renderer) {
        QByteArray data;
        try {
            data = readAsset(asset);
        } catch (const AssetException&) {
            // A missing picture draws nothing rather than stopping the screen.
        }
        renderer = new QSvgRenderer(data);
    }
    return *renderer;
}

QPixmap render(const QString& asset, QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    rendererFor(asset).render(&painter, QRectF(QPointF(0, 0), QSizeF(size * ratio)));
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QPixmap tintedSvg(const QString& asset, const QColor& color, QSize size, qreal ratio)
{
    const QString key = QStringLiteral("tint:%1:%2:%3x%4:%5")
                            .arg(asset, color.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = render(asset, size, ratio);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), size), color);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap tintedIcon(const QString& name, const QColor& color, int size, qreal ratio)
{
    return tintedSvg(QStringLiteral("assets/icons/%1.svg").arg(name), color, QSize(size, size),
                     ratio);
}

QSize svgSizeAtHeight(const QString& asset, int height)
{
    const QSize natural = rendererFor(asset).defaultSize();
    return {natural.height() > 0 ? natural.width() * height / natural.height() : height, height};
}

QPixmap svgAtHeight(const QString& asset, int height, qreal ratio)
{
    const QString key = QStringLiteral("svg:%1:%2:%3").arg(asset).arg(height).arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = render(asset, svgSizeAtHeight(asset, height), ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace Tavrin
