/*
 * Draws one line of text, with an optional icon before it, and shortens it to the width the layout
 * grants. Setters that affect the size also call updateGeometry(), so the layout asks for the
 * hints again. The colour is kept as a pointer to a member of the theme's colours and looked up at
 * each paint, so a repaint after a theme change shows the new one.
 */
#include "core/ui/elided_label.h"

#include "core/ui/icons.h"
#include "theme/tavrin_theme.h"
#include "theme/ui/app_theme.h"

#include <QPainter>

#include <cmath>

namespace Tavrin {

ElidedLabel::ElidedLabel(QWidget* parent, int pixelSize, QColor TavrinColors::*color, bool code,
                         int weight)
    : QWidget(parent), _color(color)
{
    QFont labelFont = font();
    if (code)
        labelFont.setFamily(QString::fromLatin1(TavrinTheme::codeFamily));
    labelFont.setPixelSize(pixelSize);
    labelFont.setWeight(QFont::Weight(weight));
    setFont(labelFont);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(QColor TavrinColors::*color)
{
    _color = color;
    update();
}

void ElidedLabel::setIconName(const QString& name)
{
    _iconName = name;
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    // The icon is as tall as the text line, with a gap of 6, matching paintEvent.
    const int icon = _iconName.isEmpty() ? 0 : fontMetrics().height() + 6;
    // Measuring at most 400 characters bounds both the work and the width asked for. A line height
    // of 17 gives 22.1, rounded up to 23.
    return {icon + fontMetrics().horizontalAdvance(_text.left(400)) + 2,
            int(std::ceil(fontMetrics().height() * 1.3))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label as far as it must; the text is then elided.
    return {0, sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = Theme::tavrin().*_color;
    int x = 0;
    if (!_iconName.isEmpty()) {
        const int size = fontMetrics().height();
        painter.drawPixmap(0, (height() - size) / 2,
                           tintedIcon(_iconName, color, size, devicePixelRatioF()));
        x = size + 6;
    }
    painter.setPen(color);
    // Only the start of a very long text can show.
    const QString shown = _text.left(2000);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(shown, Qt::ElideRight, width() - x));
}

} // namespace Tavrin
