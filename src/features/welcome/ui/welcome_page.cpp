#include "features/welcome/ui/welcome_page.h"

#include "container.h"
#include "core/file_error.h"
#include "core/ui/centred_column.h"
#include "core/ui/icon_button.h"
#include "core/ui/icons.h"
#include "core/ui/prompt_box.h"
#include "core/ui/send_button.h"
#include "core/ui/themed_button.h"
#include "features/about/ui/about_button.h"
#include "features/ai/ui/account_menu_button.h"
#include "features/settings/ui/theme_toggle_button.h"
#include "features/welcome/chat_projects.h"
#include "features/welcome/pending_prompt_controller.h"
#include "features/welcome/ui/brand.h"
#include "features/window/ui/app_dialog.h"
#include "features/window/ui/app_messenger.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Tavrin::Welcome {

namespace {

// One recent folder: a tap opens it, the cross removes it from the list.
class RecentTile : public QWidget
{
public:
    RecentTile(const QString& path, WelcomePage* page, Container& container, QWidget* parent)
        : QWidget(parent), _path(path), _page(page)
    {
        setObjectName(QStringLiteral("recentTile"));
        setAccessibleName(path);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 8, 10);
        row->setSpacing(14);
        auto* icon = new QLabel(this);
        icon->setPixmap(tintedIcon(QStringLiteral("folder"), Theme::tavrin().textFaint, 18,
                                   devicePixelRatioF()));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(this);
        name->setObjectName(QStringLiteral("recentName"));
        Window::setStyleRole(name, "role", QStringLiteral("tileName"));
        auto* full = new QLabel(this);
        full->setObjectName(QStringLiteral("recentPath"));
        Window::setStyleRole(full, "role", QStringLiteral("codePath"));
        _name = name;
        _full = full;
        texts->addWidget(name);
        texts->addWidget(full);
        row->addLayout(texts, 1);
        auto* remove =
            new IconButton(QStringLiteral("close"), AppLocalizations::of().removeFromList(), this);
        remove->setObjectName(QStringLiteral("removeRecent"));
        remove->setIconSize(16);
        remove->setBoxSize(30);
        connect(remove, &QAbstractButton::clicked, this,
                [&container, path] { container.recentFoldersProvider().remove(path); });
        row->addWidget(remove);
        _elide();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _page->openRecent(_path);
    }
    void enterEvent(QEnterEvent*) override
    {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        _hovered = false;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!_hovered)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::tavrin().hover);
        painter.drawRoundedRect(rect().adjusted(4, 4, -4, -4), 10, 10);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        _elide();
    }

private:
    void _elide()
    {
        const int room = std::max(40, _name->width());
        _name->setText(
            _name->fontMetrics().elidedText(Workspace::folderName(_path), Qt::ElideRight, room));
        _full->setText(_full->fontMetrics().elidedText(_path, Qt::ElideRight, room));
        _full->setToolTip(_path);
    }

    QString _path;
    WelcomePage* _page;
    QLabel* _name = nullptr;
    QLabel* _full = nullptr;
    bool _hovered = false;
};

} // namespace

StartChat::StartChat(Container& container, QWidget* parent) : QWidget(parent), _container(container)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("startChat"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _box = new PromptBox(texts.startHint(), texts.send(), 15, 5, 18, this);
    _box->setObjectName(QStringLiteral("startField"));
    _box->editor()->setObjectName(QStringLiteral("startInput"));
    _box->sendButton()->setObjectName(QStringLiteral("startSend"));
    connect(_box, &PromptBox::submitted, this, [this] { start(); });
    column->addWidget(_box);
    auto* note = new QLabel(texts.startNote(), this);
    note->setObjectName(QStringLiteral("startNote"));
    note->setWordWrap(true);
    Window::setStyleRole(note, "role", QStringLiteral("note"));
    column->addWidget(note);
}

QPlainTextEdit* StartChat::editor() const
{
    return _box->editor();
}

void StartChat::start()
{
    const QString request = editor()->toPlainText().trimmed();
    if (request.isEmpty() || _starting)
        return;
    _setStarting(true);
    QString folder;
    try {
        folder = _container.chatProjectsProvider().createFor(request);
    } catch (const FileSystemException&) {
        _setStarting(false);
        editor()->setFocus();
        if (Window::SnackBarHost* messenger = Window::appMessenger())
            messenger->showMessage(AppLocalizations::of().projectFolderFailed());
        return;
    }
    _container.pendingPromptProvider().set(request);
    // Replaces this page with the new folder's workspace.
    _container.workspaceProvider().open(folder);
}

void StartChat::_setStarting(bool starting)
{
    _starting = starting;
    editor()->setReadOnly(starting);
    editor()->setEnabled(!starting);
    _box->sendButton()->setEnabled(!starting);
}

WelcomePage::WelcomePage(Container& container, QWidget* parent)
    : QWidget(parent), _container(container)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("welcomePage"));
    setAttribute(Qt::WA_StyledBackground);
    Window::setStyleRole(this, "role", QStringLiteral("background"));

    QWidget* columnWidget = addCentredColumn(this, 520, QMargins(24, 64, 24, 48));

    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TavrinLogo(44, columnWidget), 0, Qt::AlignLeft);
    column->addSpacing(14);
    auto* tagline = new QLabel(texts.welcomeTagline(), columnWidget);
    tagline->setObjectName(QStringLiteral("welcomeTagline"));
    Window::setStyleRole(tagline, "role", QStringLiteral("titleMedium"));
    column->addWidget(tagline);
    column->addSpacing(28);
    _startChat = new StartChat(container, columnWidget);
    column->addWidget(_startChat);
    column->addSpacing(16);
    QPushButton* pick = themedButton(texts.openExistingFolder(), QStringLiteral("text"),
                                     QStringLiteral("openFolderButton"), columnWidget);
    setThemedIcon(pick, QStringLiteral("folder_open"), 18);
    connect(pick, &QPushButton::clicked, this, [this] { _pickFolder(); });
    column->addWidget(pick, 0, Qt::AlignLeft);
    column->addSpacing(28);
    auto* heading = new QLabel(texts.recentHeading(), columnWidget);
    heading->setObjectName(QStringLiteral("recentHeading"));
    Window::setStyleRole(heading, "role", QStringLiteral("heading"));
    column->addWidget(heading);
    column->addSpacing(10);
    _recentArea = new QVBoxLayout;
    _recentArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_recentArea);
    column->addStretch(1);

    _corner = new QWidget(this);
    auto* corner = new QHBoxLayout(_corner);
    corner->setContentsMargins(0, 0, 0, 0);
    corner->setSpacing(4);
    corner->addWidget(new Ai::AccountMenuButton(container, _corner));
    corner->addWidget(new About::AboutButton(container, _corner));
    corner->addWidget(new Settings::ThemeToggleButton(container, _corner));
    // The balance comes and goes with the account: keep the corner as wide as it needs.
    _corner->installEventFilter(this);
    _placeCorner();

    connect(&container.recentFoldersProvider(), &Workspace::RecentFoldersController::changed, this,
            [this] { _renderRecent(); });
    connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, this,
            [this] { _renderRecent(); });
    _renderRecent();
}

void WelcomePage::openRecent(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        _container.workspaceProvider().open(path);
        return;
    }
    _container.recentFoldersProvider().remove(path);
    if (Window::SnackBarHost* messenger = Window::appMessenger())
        messenger->showMessage(AppLocalizations::of().folderGone());
}

void WelcomePage::_pickFolder()
{
    // The picker runs its own event loop, in which this page may be replaced.
    QPointer<WelcomePage> self(this);
    Container& container = _container;
    const QString folder = QFileDialog::getExistingDirectory(this);
    if (self && !folder.isEmpty())
        container.workspaceProvider().open(folder);
}

void WelcomePage::_renderRecent()
{
    if (_recentContent) {
        _recentArea->removeWidget(_recentContent);
        _recentContent->hide();
        _recentContent->deleteLater();
    }
    const QStringList& folders = _container.recentFoldersProvider().state().folders;
    if (folders.isEmpty()) {
        auto* none = new QLabel(AppLocalizations::of().noRecentFolders(), this);
        none->setObjectName(QStringLiteral("noRecent"));
        Window::setStyleRole(none, "role", QStringLiteral("smallBody"));
        _recentContent = none;
    } else {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("recentCard"));
        Window::setStyleRole(card, "role", QStringLiteral("card"));
        auto* list = new QVBoxLayout(card);
        list->setContentsMargins(0, 4, 0, 4);
        list->setSpacing(0);
        for (const QString& folder : folders)
            list->addWidget(new RecentTile(folder, this, _container, card));
        _recentContent = card;
    }
    _recentArea->addWidget(_recentContent);
}

void WelcomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeCorner();
}

bool WelcomePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _corner && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { _placeCorner(); });
    return QWidget::eventFilter(watched, event);
}

void WelcomePage::_placeCorner()
{
    _corner->adjustSize();
    _corner->move(width() - _corner->width() - 12, 12);
    _corner->raise();
}

void WelcomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _startChat->editor()->setFocus();
}

void WelcomePage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    Window::noteFirstFrame();
}

} // namespace Tavrin::Welcome
