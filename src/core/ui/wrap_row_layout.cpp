#include "core/ui/wrap_row_layout.h"

#include <QWidget>

namespace Tavrin {

WrapRowLayout::WrapRowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

WrapRowLayout::~WrapRowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapRowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* WrapRowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

QSize WrapRowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + spacing();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize WrapRowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int WrapRowLayout::heightForWidth(int width) const
{
    return _place(QRect(0, 0, width, 0), false);
}

void WrapRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int WrapRowLayout::_place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Rows from the items in order; each row is pushed to the right end.
    QList<QList<QLayoutItem*>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        if (!rows.last().isEmpty() && rowWidth + spacing() + w > area.width()) {
            rows.append(QList<QLayoutItem*>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : spacing()) + w;
        rows.last().append(item);
    }
    int y = area.top();
    for (const QList<QLayoutItem*>& row : rows) {
        if (row.isEmpty())
            continue;
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : row) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        width += spacing() * int(row.size() - 1);
        int x = area.right() + 1 - width;
        for (QLayoutItem* item : row) {
            const QSize size = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(std::max(area.left(), x), y), size));
            x += size.width() + spacing();
        }
        y += height + spacing();
    }
    const int used = y - area.top() - (y > area.top() ? spacing() : 0);
    return used + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace Tavrin
