#pragma once

#include <QLayout>
#include <QList>

namespace Tavrin {

// Items laid out left to right, pushed to the end of the row, wrapping onto further rows.
class WrapRowLayout : public QLayout
{
public:
    explicit WrapRowLayout(QWidget* parent, int spacing = 8);
    ~WrapRowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int _place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
};

} // namespace Tavrin
