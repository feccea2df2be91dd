#pragma once

// Paints one row of the file tree from the model, with no widget per row: the indentation,
// the arrow of a folder (an empty slot for a file, so names line up), the folder or document
// icon and the name cut with an ellipsis. The editor's current file gets the hover background
// and the main text colour; the current row of a focused list gets an accent ring.

#include <QStyledItemDelegate>

namespace Tavrin::Files {

class FileTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;
    static constexpr int indentPerLevel = 14;
    static constexpr int sidePadding = 8;
    static constexpr int iconSize = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace Tavrin::Files
