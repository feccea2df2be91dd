#include "theme/ui/style_role.h"

#include <QStyle>
#include <QWidget>

namespace Tavrin {

void setStyleRole(QWidget* widget, const char* property, const QString& value)
{
    widget->setProperty(property, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace Tavrin
