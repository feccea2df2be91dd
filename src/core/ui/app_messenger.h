#pragma once

// The window's two hosts for code outside a screen: the navigator is the widget dialogs open
// over, the messenger shows snack bars at the bottom of the window.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace Tavrin {

class SnackBarHost : public QWidget
{
    Q_OBJECT
public:
    explicit SnackBarHost(QWidget* parent);

    // Replaces any snack bar still showing.
    void showMessage(const QString& text, int milliseconds = 4000);
    // The text showing, or empty.
    QString currentText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();

    QLabel* _label = nullptr;
    QTimer _timer;
};

// Nothing while no window is up.
QWidget* appNavigator();
SnackBarHost* appMessenger();
void setAppHosts(QWidget* navigator, SnackBarHost* messenger);

} // namespace Tavrin
