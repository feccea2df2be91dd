#pragma once

// A flat button showing one tinted icon; hovered it gets a soft background. Its label is the
// tooltip and the accessible name.

#include "theme/tavrin_colors.h"

#include <QAbstractButton>

namespace Tavrin {

// A button that repaints when the pointer enters or leaves it.
class HoverButton : public QAbstractButton
{
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;
    bool hovered() const { return _hovered; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool _hovered = false;
};

class IconButton : public HoverButton
{
    Q_OBJECT
public:
    IconButton(QString iconName, const QString& label, QWidget* parent = nullptr);

    void setIconName(QString name);
    void setLabel(const QString& label);
    void setIconSize(int size);
    void setBoxSize(int size);
    // The icon's colour token (textMuted unless set).
    void setTint(QColor TavrinColors::*tint);
    // A thin border outline; round draws the box as a circle.
    void setOutlined(bool outlined);
    void setRound(bool round);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _iconName;
    int _iconSize = 18;
    int _boxSize = 34;
    QColor TavrinColors::*_tint = &TavrinColors::textMuted;
    bool _outlined = false;
    bool _round = false;
};

// Gives a button an icon in a theme colour (textMuted unless given; onAccent on a filled
// button), drawn again when the theme changes.
void setThemedIcon(QAbstractButton* button, const QString& iconName, int size,
                   QColor TavrinColors::*tint = &TavrinColors::textMuted);

} // namespace Tavrin
