#pragma once

// The line under the window bar that offers an update found while the application runs. It
// takes no space unless an update is available.

#include <QWidget>

class QPushButton;

namespace Tavrin {
class Container;
class ElidedLabel;
class IconButton;
} // namespace Tavrin

namespace Tavrin::Update {

class UpdateBanner : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateBanner(Container& container, QWidget* parent = nullptr);

    // Built after the page under it, the banner still comes first in reading order: its
    // controls go right after `before` in the Tab order.
    void placeInTabOrderAfter(QWidget* before);

private:
    void _render();

    Container& _container;
    ElidedLabel* _text = nullptr;
    QPushButton* _updateNow = nullptr;
    IconButton* _close = nullptr;
    bool _watchingChat = false;
};

} // namespace Tavrin::Update
