#include "core/ui/centred_column.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Tavrin {

QWidget* addCentredColumn(QWidget* page, int maxWidth, const QMargins& margins)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The area itself is no stop on the way through the page's controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* canvas = new QWidget(scroll);
    scroll->setWidget(canvas);
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(margins);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    centre->addWidget(column, 100, Qt::AlignVCenter);
    centre->addStretch(1);
    return column;
}

} // namespace Tavrin
