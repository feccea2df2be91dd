#pragma once

// The round send button of the request boxes: an upward arrow on the accent colour, or on a
// muted background while it has nothing to do (disabled).

#include <QAbstractButton>

namespace Tavrin {

class SendButton : public QAbstractButton
{
    Q_OBJECT
public:
    SendButton(const QString& tooltip, int iconSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _iconSize;
};

} // namespace Tavrin
