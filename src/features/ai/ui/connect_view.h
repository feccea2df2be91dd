#pragma once

// The agent panel's page while no AI account is connected: continue with Google when the
// cloud is configured, else sign in to OpenRouter in the browser; the advanced section holds
// the OpenRouter way (with the cloud) and the pasted key.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Tavrin::Ai {

class AiAccountController;

class ConnectView : public QWidget
{
    Q_OBJECT
public:
    ConnectView(AiAccountController& account, QWidget* parent = nullptr);

    bool advancedOpen() const { return _advancedOpen; }
    bool saving() const { return _saving; }
    // The main action, or "Cancelar" while waiting for the browser.
    void focusFirstControl();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _render();
    void _connect();
    void _google();
    QPushButton* _mainButton() const;
    void _saveKey();
    void _setAdvancedOpen(bool open);
    void _setSaving(bool saving);

    AiAccountController& _account;
    bool _advancedOpen = false;
    bool _saving = false;
    bool _wasConnecting = false;

    QWidget* _connecting = nullptr;
    QPushButton* _connectButton = nullptr;
    QPushButton* _googleButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _advancedToggle = nullptr;
    QWidget* _advanced = nullptr;
    QLineEdit* _key = nullptr;
    QPushButton* _saveButton = nullptr;
};

} // namespace Tavrin::Ai
