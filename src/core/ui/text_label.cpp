#include "core/ui/text_label.h"

#include "core/ui/icons.h"
#include "features/window/ui/app_dialog.h"
#include "theme/ui/app_theme.h"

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
        Window::setStyleRole(label, "role", role);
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

QLabel* iconLabel(const QString& name, QColor TavrinColors::*tint, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    const auto paint = [label, name, tint, size] {
        label->setPixmap(tintedIcon(name, Theme::tavrin().*tint, size, label->devicePixelRatioF()));
    };
    paint();
    QObject::connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, label, paint);
    return label;
}

} // namespace Tavrin
