#pragma once

// A horizontal split whose dividers are one pixel lines, accent-coloured while hovered or
// dragged. Each divider's grab zone reaches four pixels into the panes on either side; it
// paints nothing, so the panes show right up to the line.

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

} // namespace Tavrin::Workspace
