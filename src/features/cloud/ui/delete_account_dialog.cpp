#include "features/cloud/ui/delete_account_dialog.h"

#include "core/money.h"
#include "core/ui/app_messenger.h"
#include "core/ui/spinner.h"
#include "core/ui/text_label.h"
#include "features/ai/ai_account_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>

namespace Tavrin::Cloud {


namespace {

Q_LOGGING_CATEGORY(lcDeleteAccount, "tavrin.cloud.delete")

constexpr int contentWidth = 400;

QLabel* paragraph(const QString& text, const QString& name, const QString& role, QWidget* parent)
{
    QLabel* label = textLabel(text, name, role, parent, 145);
    // The dialog is sized from its hints, and a wrapped label's hint guesses a narrower line:
    // it takes the height of its lines at the content's width instead.
    label->setFixedHeight(label->heightForWidth(contentWidth));
    return label;
}

} // namespace

bool deletionConfirmed(const QString& typed)
{
    return typed.trimmed().toUpper() == QLatin1String("EXCLUIR");
}

DeleteAccountDialog::DeleteAccountDialog(QWidget* host, Ai::AiAccountController& account)
    : AppDialog(host, AppLocalizations::of().deleteAccountTitle(), contentWidth), _account(account)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("deleteAccountDialog"));

    content()->addWidget(paragraph(texts.deleteAccountBody(), QStringLiteral("deleteAccountBody"),
                                   QStringLiteral("body"), this));
    const std::optional<Ai::AiBalance>& balance = account.state().balance;
    if (balance && balance->remaining && *balance->remaining > 0) {
        const QString currency =
            balance->currency.isEmpty() ? QStringLiteral("BRL") : balance->currency;
        content()->addWidget(
            paragraph(texts.deleteAccountBalance(formatMoney(currency, *balance->remaining)),
                      QStringLiteral("deleteAccountBalance"), QStringLiteral("warning"), this));
    }
    content()->addWidget(paragraph(texts.deleteAccountKeepsFiles(),
                                   QStringLiteral("deleteAccountKeepsFiles"),
                                   QStringLiteral("muted"), this));

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("confirmationField"));
    _field->setPlaceholderText(texts.deleteAccountHint());
    _field->setAccessibleName(texts.deleteAccountHint());
    _field->setInputMethodHints(Qt::ImhNoPredictiveText);
    content()->addSpacing(4);
    content()->addWidget(_field);

    _failure = paragraph(texts.deleteAccountFailed(), QStringLiteral("deleteAccountFailed"),
                         QStringLiteral("danger"), this);
    content()->addWidget(_failure);

    _cancel = addAction(texts.cancel(), ActionKind::text, QStringLiteral("cancelButton"));
    _confirm =
        addAction(texts.deleteAccountConfirm(), ActionKind::filled, QStringLiteral("deleteButton"));
    setStyleRole(_confirm, "kind", QStringLiteral("danger"));
    // The spinner takes the label's place; the button keeps its width.
    _confirm->setMinimumWidth(_confirm->sizeHint().width());
    _spinner = new Spinner(16, _confirm);
    _spinner->setObjectName(QStringLiteral("deletingSpinner"));

    connect(_cancel, &QPushButton::clicked, this, &AppDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, [this] { _delete(); });
    connect(_field, &QLineEdit::textChanged, this, [this] { _render(); });
    connect(_field, &QLineEdit::returnPressed, this, [this] { _delete(); });
    _render();
}

void DeleteAccountDialog::keyPressEvent(QKeyEvent* event)
{
    // Nothing leaves the dialog while the account is being deleted.
    if (_deleting && event->key() == Qt::Key_Escape)
        return;
    AppDialog::keyPressEvent(event);
}

void DeleteAccountDialog::_render()
{
    const AppLocalizations& texts = AppLocalizations::of();
    _field->setEnabled(!_deleting);
    _failure->setVisible(_failed);
    _cancel->setEnabled(!_deleting);
    _confirm->setEnabled(!_deleting && deletionConfirmed(_field->text()));
    _confirm->setText(_deleting ? QString() : texts.deleteAccountConfirm());
    _confirm->setAccessibleName(texts.deleteAccountConfirm());
    _spinner->move((_confirm->width() - _spinner->width()) / 2,
                   (_confirm->height() - _spinner->height()) / 2);
    _spinner->setVisible(_deleting);
    adjustSize();
    place();
}

void DeleteAccountDialog::_delete()
{
    if (_deleting || !deletionConfirmed(_field->text()))
        return;
    // The dialog is gone by the time the message shows.
    QPointer<SnackBarHost> messenger = appMessenger();
    _deleting = true;
    _failed = false;
    _render();
    // Started from a click and not awaited: every failure ends in the failure line.
    [](QPointer<DeleteAccountDialog> self, Ai::AiAccountController& account,
       QPointer<SnackBarHost> messenger) -> QCoro::Task<> {
        bool deleted = false;
        try {
            auto deletion = account.deleteAccount();
            deleted = co_await std::move(deletion);
        } catch (const std::exception& error) {
            qCWarning(lcDeleteAccount) << "account not deleted:" << error.what();
        } catch (...) {
            qCWarning(lcDeleteAccount) << "account not deleted: unknown error";
        }
        if (!self || !self->isVisible())
            co_return;
        if (deleted) {
            self->_deleting = false;
            self->accept();
            if (messenger)
                messenger->showMessage(AppLocalizations::of().accountDeleted());
            co_return;
        }
        self->_deleting = false;
        self->_failed = true;
        self->_render();
        self->_field->setFocus(Qt::OtherFocusReason);
    }(this, _account, messenger);
}

DeleteAccountDialog* showDeleteAccount(QWidget* from, Ai::AiAccountController& account)
{
    auto* dialog = new DeleteAccountDialog(dialogHost(from), account);
    dialog->open();
    dialog->findChild<QLineEdit*>(QStringLiteral("confirmationField"))
        ->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace Tavrin::Cloud
