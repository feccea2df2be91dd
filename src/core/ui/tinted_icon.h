#pragma once

// An icon ("assets/icons/{name}.svg") in a theme colour, drawn at each paint so it follows
// theme changes.

#include "theme/tavrin_colors.h"

#include <QString>
#include <QWidget>

namespace Tavrin {

class TintedIcon : public QWidget
{
    Q_OBJECT
public:
    TintedIcon(const QString& name, QColor TavrinColors::*tint, int size, QWidget* parent);
    void setIconName(const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _name;
    QColor TavrinColors::*_tint;
};

} // namespace Tavrin
