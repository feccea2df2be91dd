#pragma once

// Small building blocks of the chat: a block of selectable text that is as tall as its content,
// and the compact buttons of the cards and the status line.

#include "core/ui/elided_label.h"
#include "core/ui/tinted_icon.h"
#include "core/ui/wrap_row_layout.h"
#include "theme/tavrin_colors.h"

#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

namespace Tavrin::Agent {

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

// The compact buttons of the chat: kind "filled", "outlined" or "text", size 12.
QPushButton* smallButton(const QString& label, const char* kind, QWidget* parent,
                         const QString& objectName, const QString& iconName = {});

} // namespace Tavrin::Agent
