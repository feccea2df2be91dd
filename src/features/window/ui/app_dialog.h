#pragma once

// The application's dialogs: a title, the content, and the actions in a row at the bottom
// right, "Cancelar" or "Fechar" first and the confirming action last.

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace Tavrin::Window {

class AppDialog : public QDialog
{
    Q_OBJECT
public:
    enum class ActionKind { filled, outlined, text };

    // An empty title leaves the title line out.
    AppDialog(QWidget* parent, const QString& title, int contentWidth = 0);

    QVBoxLayout* content() const { return _content; }
    QPushButton* addAction(const QString& label, ActionKind kind, const QString& objectName);

private:
    QVBoxLayout* _content = nullptr;
    QHBoxLayout* _actions = nullptr;
};

// Shows a confirmation over parent: "Cancelar" answers false, confirmText answers true, and
// a dialog dismissed without an answer counts as false.
QCoro::Task<bool> askToConfirm(QWidget* parent, QString title, QString body, QString confirmText);

// Sets a dynamic style property and re-applies the style sheet to the widget.
void setStyleRole(QWidget* widget, const char* property, const QString& value);

} // namespace Tavrin::Window
