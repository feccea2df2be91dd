#pragma once

// A horizontal split whose dividers are one pixel lines with a grab zone of four pixels on
// each side, accent-coloured while hovered or dragged.

#include <QSplitter>

namespace Tavrin::Workspace {

class SplitView : public QSplitter
{
    Q_OBJECT
public:
    static constexpr int grabZone = 4;

    explicit SplitView(QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

// The colour token a pane paints its background with; the divider's grab zones take it on.
void setPaneBackground(QWidget* pane, const char* token);

} // namespace Tavrin::Workspace
