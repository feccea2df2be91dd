#pragma once

// Deleting the cloud account: what is lost, the balance that would go with it, and the word
// EXCLUIR typed before the destructive button works.

#include "core/ui/app_dialog.h"

class QLabel;
class QLineEdit;

namespace Tavrin {
class Spinner;
}
namespace Tavrin::Ai {
class AiAccountController;
}

namespace Tavrin::Cloud {

// The typed text confirms when, trimmed and in capitals, it reads EXCLUIR.
bool deletionConfirmed(const QString& typed);

class DeleteAccountDialog : public AppDialog
{
    Q_OBJECT
public:
    DeleteAccountDialog(QWidget* host, Ai::AiAccountController& account);

    bool deleting() const { return _deleting; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _render();
    void _delete();

    Ai::AiAccountController& _account;
    bool _deleting = false;
    bool _failed = false;
    QLineEdit* _field = nullptr;
    QLabel* _failure = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
    Spinner* _spinner = nullptr;
};

// Opens the deletion dialog over from's window; it deletes itself when closed.
DeleteAccountDialog* showDeleteAccount(QWidget* from, Ai::AiAccountController& account);

} // namespace Tavrin::Cloud
