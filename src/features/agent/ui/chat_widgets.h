#pragma once

// Small building blocks of the chat: a one-line label cut with an ellipsis in a theme colour,
// a row of buttons that wraps when narrow, a block of selectable text that is as tall as its
// content, and the compact buttons of the cards and the status line.

#include "theme/tavrin_colors.h"

#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

namespace Tavrin::Agent {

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

// Items laid out left to right, pushed to the end of the row, wrapping onto further rows.
class WrapRowLayout : public QLayout
{
public:
    explicit WrapRowLayout(QWidget* parent, int spacing = 8);
    ~WrapRowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int _place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
};

// Selectable text as tall as its content at a given width: plain text, or Markdown read by
// Qt's own reader. Wheel turns go to the list around it; links go to `onLink`.
class TextBlock : public QTextBrowser
{
    Q_OBJECT
public:
    TextBlock(QWidget* parent, int pixelSize, bool code, qreal lineHeight);

    void setPlain(const QString& text);
    void setMarkdownText(const QString& text);
    // Keeps what is there when `text` only adds to it, so a streaming block lays out its tail.
    void setPlainGrowing(const QString& text);
    const QString& source() const { return _source; }
    // The widest line at the current font, for blocks that shrink to their text.
    int idealWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 0}; }
    QVariant loadResource(int type, const QUrl& name) override;

    std::function<void(const QUrl&)> onLink;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void _applyLineHeight(QTextDocument* document) const;
    void _finish();

    QString _source;
    qreal _lineHeight;
    bool _code;
    bool _markdown = false;
};

// An icon in textMuted, drawn in the current theme's colour.
class TintedIconLabel : public QWidget
{
    Q_OBJECT
public:
    TintedIconLabel(const QString& name, int size, QWidget* parent);
    void setIconName(const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _name;
};

// The compact buttons of the chat: kind "filled", "outlined" or "text", size 12.
QPushButton* smallButton(const QString& label, const char* kind, QWidget* parent,
                         const QString& objectName, const QString& iconName = {});

} // namespace Tavrin::Agent
