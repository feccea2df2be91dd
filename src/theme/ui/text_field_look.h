#pragma once

// The parts of every text field the style sheet cannot reach. The caret is drawn in the accent
// colour: Qt draws its own by inverting the pixels under it, which no palette colour reaches,
// so the style narrows that one to nothing and this filter paints a blinking accent bar over
// the field once it has painted. The hint text is textFaint: each time the style sheet gives a
// field its palette (which makes the hint the main text colour at half strength), this puts
// textFaint back.

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace Tavrin::Theme {

class TextFieldLook : public QObject
{
    Q_OBJECT
public:
    static constexpr int width = 2;

    static TextFieldLook& instance();
    // Sets the application style that hides Qt's caret and starts painting; later calls do
    // nothing.
    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextFieldLook() = default;
    // The field watched paints, when it is an editable field with the keyboard.
    QWidget* _fieldPaintedBy(QObject* watched) const;
    void _restartBlink();

    QTimer _blink;
    QObject* _painting = nullptr;
    bool _shown = true;
    bool _installed = false;
};

} // namespace Tavrin::Theme
