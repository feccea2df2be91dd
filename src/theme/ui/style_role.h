#pragma once

// Widgets take their look from the one style sheet by dynamic properties ("role", "kind").

class QString;
class QWidget;

namespace Tavrin {

// Sets a dynamic style property and re-applies the style sheet to the widget.
void setStyleRole(QWidget* widget, const char* property, const QString& value);

} // namespace Tavrin
