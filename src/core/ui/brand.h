#pragma once

// The product's pictures: the mark, tinted with the accent colour, and the logo in the
// variant of the current theme.

#include <QWidget>

namespace Tavrin {

class TavrinMark : public QWidget
{
    Q_OBJECT
public:
    explicit TavrinMark(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _size;
};

class TavrinLogo : public QWidget
{
    Q_OBJECT
public:
    explicit TavrinLogo(int height, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _asset() const;
    int _height;
};

} // namespace Tavrin
