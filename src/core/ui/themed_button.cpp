#include "core/ui/themed_button.h"

#include "theme/ui/style_role.h"

#include <QPushButton>

namespace Tavrin {

QPushButton* themedButton(const QString& label, const QString& kind, const QString& objectName,
                          QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    setStyleRole(button, "kind", kind);
    return button;
}

} // namespace Tavrin
