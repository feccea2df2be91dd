#pragma once

// The page shown while no folder is open: a request box that starts a new project under
// Documents, the folder picker, and the recent folders.

#include <QFrame>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace Tavrin {
class Container;
class PromptBox;
} // namespace Tavrin

namespace Tavrin::Welcome {

// The request box: Enter starts, Shift+Enter breaks the line.
class StartChat : public QWidget
{
    Q_OBJECT
public:
    StartChat(Container& container, QWidget* parent);

    bool starting() const { return _starting; }
    QPlainTextEdit* editor() const;
    QWidget* sendButton() const;
    void start();

private:
    void _setStarting(bool starting);

    Container& _container;
    PromptBox* _box = nullptr;
    bool _starting = false;
};

class WelcomePage : public QWidget
{
    Q_OBJECT
public:
    WelcomePage(Container& container, QWidget* parent = nullptr);

    StartChat* startChat() const { return _startChat; }
    void openRecent(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _pickFolder();
    void _renderRecent();
    void _placeCorner();
    void _orderTabs();

    Container& _container;
    StartChat* _startChat = nullptr;
    QWidget* _corner = nullptr;
    QVBoxLayout* _recentArea = nullptr;
    QWidget* _recentContent = nullptr;
    QWidget* _pick = nullptr;
    QList<QWidget*> _tiles; // in list order
};

} // namespace Tavrin::Welcome
