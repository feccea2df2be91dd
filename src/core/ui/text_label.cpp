#include "core/ui/text_label.h"

#include "core/ui/icons.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QLabel>

namespace Tavrin {

QLabel* textLabel(const QString& text, const QString& name, const QString& role, QWidget* parent,
                  int lineHeightPercent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setLabelText(label, text, lineHeightPercent);
    if (!role.isEmpty())
        setStyleRole(label, "role", role);
    return label;
}

void setLabelText(QLabel* label, const QString& text, int lineHeightPercent)
{
    if (lineHeightPercent > 0) {
        label->setTextFormat(Qt::RichText);
        label->setText(
            QStringLiteral("<p style=\"margin:0; line-height:%1%\">%2</p>")
                .arg(lineHeightPercent)
                .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    label->setAccessibleName(text);
}

} // namespace Tavrin
