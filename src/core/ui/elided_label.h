#pragma once

// A one-line label in a theme colour that cuts its text with an ellipsis instead of growing
// the window; the whole text is its accessible name.

#include "theme/tavrin_colors.h"

#include <QString>
#include <QWidget>

namespace Tavrin {

class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    ElidedLabel(QWidget* parent, int pixelSize, QColor TavrinColors::*color = &TavrinColors::text,
                bool code = false, int weight = 400);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setColor(QColor TavrinColors::*color);
    // An icon drawn before the text in the text's colour.
    void setIconName(const QString& name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    QString _iconName;
    QColor TavrinColors::*_color;
};

} // namespace Tavrin
