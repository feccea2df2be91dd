/*
 * Draws a tree row straight from the model's roles: background and focus ring first, then arrow,
 * icon and name from left to right, with a running x that is moved on after each piece. Nothing is
 * kept between calls, so a change in a row shows as soon as the view paints it again.
 */
#include "features/files/ui/file_tree_delegate.h"

#include "core/ui/icons.h"
#include "features/files/ui/file_tree_model.h"
#include "theme/ui/app_theme.h"

#include <QPainter>

namespace Tavrin::Files {

void FileTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const TavrinColors& colors = Theme::tavrin();
    const bool highlighted = index.data(FileTreeModel::HighlightedRole).toBool();
    const bool isDir = index.data(FileTreeModel::IsDirRole).toBool();
    const bool expanded = index.data(FileTreeModel::ExpandedRole).toBool();
    const int depth = index.data(FileTreeModel::DepthRole).toInt();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect row = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre line of the one-pixel ring on pixel centres, so
    // antialiasing does not smear it over two pixels.
    const QRectF box = QRectF(row).adjusted(4.5, 0.5, -4.5, -0.5);
    if (highlighted) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.hover);
        painter->drawRoundedRect(box, 6, 6);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(colors.accent, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 6, 6);
    }

    // At depth 2 the arrow slot starts 8 + 2 * 14 = 36 pixels from the row's left edge, the icon
    // at 54 and the name at 76.
    int x = row.left() + sidePadding + depth * indentPerLevel;
    const int iconTop = row.top() + (row.height() - iconSize) / 2;
    if (isDir) {
        const QString arrow =
            expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right");
        painter->drawPixmap(x, iconTop, tintedIcon(arrow, colors.textMuted, iconSize, ratio));
    }
    x += iconSize + 2;
    const QString icon = !isDir     ? QStringLiteral("document")
                         : expanded ? QStringLiteral("folder_open")
                                    : QStringLiteral("folder");
    painter->drawPixmap(x, iconTop, tintedIcon(icon, colors.textMuted, iconSize, ratio));
    x += iconSize + 6;

    // A deep row in a narrow panel can leave no width for the name, which is then not drawn.
    const QRect text(x, row.top(), row.right() - sidePadding - x, row.height());
    if (text.width() > 0) {
        painter->setFont(option.font);
        painter->setPen(highlighted ? colors.text : colors.textMuted);
        const QString name = index.data(Qt::DisplayRole).toString();
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(name, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

QSize FileTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The list stretches its rows to the viewport, so width 0 only means that no name asks for
    // horizontal room.
    return {0, rowHeight};
}

} // namespace Tavrin::Files
