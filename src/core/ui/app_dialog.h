#pragma once

// The application's dialogs. They open inside the window, over the page and under the window
// bar (which stays usable), on a dimmed backdrop that keeps the pointer and the keyboard away
// from the page. A title, the content, and the actions at the bottom right: "Cancelar" or
// "Fechar" first, the confirming action last. Escape dismisses.

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace Tavrin {

class AppDialog : public QFrame
{
    Q_OBJECT
public:
    enum class ActionKind { filled, outlined, text };
    enum Result { Rejected = 0, Accepted = 1 };

    // Lies over host (see dialogHost); an empty title leaves the title line out. The dialog
    // deletes itself, with its backdrop, once it is done.
    AppDialog(QWidget* host, const QString& title, int contentWidth = 0);
    ~AppDialog() override;

    QVBoxLayout* content() const { return _content; }
    QPushButton* addAction(const QString& label, ActionKind kind, const QString& objectName);
    // The largest size the dialog may take; it stays inside the host in any case.
    void setPreferredSize(QSize size);
    // Centres the dialog in its host again (the host changed size).
    void place();

    void open();
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }
    void done(int result);

    // Whether a dialog is open over anything in window.
    static bool anyOpenIn(const QWidget* window);

    // Gives the keyboard to the first control of the dialog.
    void focusFirst();

signals:
    void finished(int result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go round the dialog's own controls only.
    bool focusNextPrevChild(bool next) override;

private:
    void _keepFocus(QWidget* now);
    QList<QWidget*> _tabStops() const;

    QWidget* _scrim = nullptr;
    QVBoxLayout* _content = nullptr;
    QHBoxLayout* _actions = nullptr;
    QSize _preferred;
    // Where the keyboard was before the dialog opened; it goes back there when it closes.
    QPointer<QWidget> _returnFocusTo;
    bool _done = false;
};

// Where dialogs opened from `from` lie: the window's page area when the root view is up, else
// from's own window.
QWidget* dialogHost(QWidget* from);

// Asks over host: "Cancelar" answers false, confirmText answers true, and a dialog dismissed
// without an answer counts as false. The keyboard starts on "Cancelar", and Enter answers with
// the focused button only. With opened given, it holds the dialog while it is up.
QCoro::Task<bool> askToConfirm(QWidget* host, QString title, QString body, QString confirmText,
                               QPointer<AppDialog>* opened = nullptr);

} // namespace Tavrin
