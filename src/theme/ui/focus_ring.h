#pragma once

// Shows where the keyboard is: a 2 px accent ring drawn just outside the focused control, with
// a gap, so it reads on accent-filled buttons too and never looks like hover. It shows while
// the keyboard drives the focus and goes away on a click, as focus-visible does on the web.
// Text fields are left out: their border and caret already say it.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Tavrin::Theme {

class FocusRing : public QObject
{
    Q_OBJECT
public:
    // The ring's corner radius on a control is its "focusRadius" property when set (a negative
    // value draws a circle or a pill), else one that follows the control's kind.
    static constexpr const char* radiusProperty = "focusRadius";
    // A control that fills a strip edge to edge (a tab) sets "focusInside" to true: its ring
    // is drawn just inside its bounds, clear of the strip's lines.
    static constexpr const char* insideProperty = "focusInside";
    static constexpr int gap = 2;
    static constexpr int width = 2;

    static FocusRing& instance();
    // Starts following the application's focus; later calls do nothing.
    void install();

    // The control the ring is around, or nothing when no ring shows.
    QWidget* target() const;
    // The widget that paints the ring (tests look at its geometry).
    QWidget* overlay() const { return _overlay; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing() = default;
    void _update();
    void _schedule();

    QPointer<QWidget> _overlay;
    bool _installed = false;
    bool _keyboard = false;
    bool _scheduled = false;
};

} // namespace Tavrin::Theme
