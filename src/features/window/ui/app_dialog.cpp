/*
 * Builds the application's dialogs and asks yes-or-no questions with them. AppDialog stacks an
 * optional heading, a content column and an action row, which callers fill through content() and
 * addAction. askToConfirm composes such a dialog and turns the way it ends into a bool that a
 * coroutine can await.
 */
#include "features/window/ui/app_dialog.h"

#include "core/completer.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPointer>
#include <QStyle>

namespace Tavrin::Window {

void setStyleRole(QWidget* widget, const char* property, const QString& value)
{
    widget->setProperty(property, value);
    // Style sheet rules that select on a property are not evaluated again when the property
    // changes; the widget has to be polished anew.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

AppDialog::AppDialog(QWidget* parent, const QString& title, int contentWidth) : QDialog(parent)
{
    setWindowTitle(title.isEmpty() ? AppLocalizations::of().appTitle() : title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(16);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("dialogTitle"));
        setStyleRole(heading, "role", QStringLiteral("dialogTitle"));
        outer->addWidget(heading);
    }
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    outer->addLayout(_content);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The stretch takes the spare width first, so buttons added later gather at the right in the
    // order of the addAction calls.
    _actions->addStretch(1);
    outer->addLayout(_actions);
    // The width asked for excludes the margins: 400 becomes 400 + 24 + 24 = 448. With 0 the layout
    // decides.
    if (contentWidth > 0)
        setFixedWidth(contentWidth + outer->contentsMargins().left() +
                      outer->contentsMargins().right());
    // Drawn like the main window: no system frame, the application's own title line.
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
}

QPushButton* AppDialog::addAction(const QString& label, ActionKind kind, const QString& objectName)
{
    auto* button = new QPushButton(label, this);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Buttons in a QDialog are auto-default otherwise, and Enter could press one that does not
    // have the focus.
    button->setAutoDefault(false);
    const char* kindName = kind == ActionKind::filled     ? "filled"
                           : kind == ActionKind::outlined ? "outlined"
                                                          : "text";
    setStyleRole(button, "kind", QString::fromLatin1(kindName));
    _actions->addWidget(button);
    return button;
}

QCoro::Task<bool> askToConfirm(QWidget* parent, QString title, QString body, QString confirmText)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* dialog = new AppDialog(parent, title, 400);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    // The dialog deletes itself once closed, so nothing after the await may touch it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(body, dialog);
    text->setObjectName(QStringLiteral("confirmBody"));
    text->setWordWrap(true);
    setStyleRole(text, "role", QStringLiteral("muted"));
    dialog->content()->addWidget(text);
    QPushButton* cancel = dialog->addAction(texts.cancel(), AppDialog::ActionKind::text,
                                            QStringLiteral("cancelButton"));
    QPushButton* confirm = dialog->addAction(confirmText, AppDialog::ActionKind::filled,
                                             QStringLiteral("confirmButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);

    // Both handlers hold a copy of this completer, and a normal close reaches both: finished
    // brings the real answer, then the deletion brings false. The first completion has to be the
    // one that counts.
    Completer<bool> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) mutable {
        answer.complete(result == QDialog::Accepted);
    });
    // A dialog torn down with its window never finishes; the question then counts as "no".
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(),
                     [answer]() mutable { answer.complete(false); });
    // Returns at once, unlike exec, so the event loop goes on and the coroutine waits below.
    dialog->open();
    // Not on the destructive answer: one stray key press must not throw work away.
    cancel->setFocus();
    co_return co_await answer;
}

} // namespace Tavrin::Window
