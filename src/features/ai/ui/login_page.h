#pragma once

// The whole window's page while the cloud is configured and no cloud account is signed in:
// sign in with Google, with the About button and the theme toggle in the top right corner.

#include "features/ai/ai_account_controller.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QWidget>

#include <optional>

class QKeyEvent;

class QLabel;
class QPushButton;

namespace Tavrin::Ai {

// The login page's sentence for a failed attempt (a refused key reads as an unknown failure
// here); empty when there is none.
QString loginErrorText(std::optional<ConnectError> error);

// The browser's pages after the Google sign-in (failure first), in the theme of this moment.
QPair<QByteArray, QByteArray> googlePages();

// The filled "Continuar com Google" button with its sign-in icon.
QPushButton* googleButton(const QString& objectName, QWidget* parent);

// Escape while a sign-in waits for the browser cancels it; true when the key was taken.
bool cancelConnectOnEscape(const QKeyEvent* event, AiAccountController& account);

// Starts the Google sign-in from a click; the account's state tells how it ends.
void startGoogleSignIn(AiAccountController& account);

// "Termine o login no navegador…" with a spinner and the "Cancelar" text button (given back
// in `cancel`), left-aligned or centred.
QWidget* signInWaitingRow(const QString& cancelName, bool centred, QPushButton** cancel,
                          QWidget* parent);

class LoginPage : public QWidget
{
    Q_OBJECT
public:
    // The corner's buttons (About, the theme toggle), in reading order; the page takes them.
    LoginPage(AiAccountController& account, const QList<QWidget*>& corner,
              QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _render();
    void _signIn();

    AiAccountController& _account;
    bool _focusedOnce = false;
    std::optional<AccountStatus> _lastStatus;

    QWidget* _loading = nullptr;
    QWidget* _connecting = nullptr;
    QPushButton* _googleButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    QLabel* _error = nullptr;
};

} // namespace Tavrin::Ai
