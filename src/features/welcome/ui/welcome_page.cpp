#include "features/welcome/ui/welcome_page.h"

#include "core/file_error.h"
#include "core/ui/app_dialog.h"
#include "core/ui/app_messenger.h"
#include "core/ui/brand.h"
#include "core/ui/centred_column.h"
#include "core/ui/icon_button.h"
#include "core/ui/icons.h"
#include "core/ui/prompt_box.h"
#include "core/ui/send_button.h"
#include "features/about/ui/about_button.h"
#include "features/ai/ui/account_menu_button.h"
#include "features/settings/ui/theme_toggle_button.h"
#include "features/welcome/chat_projects.h"
#include "features/welcome/pending_prompt_controller.h"
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/focus_ring.h"
#include "theme/ui/style_role.h"

#include <QApplication>
#include <QDir>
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
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace Tavrin::Welcome {

namespace {

// A text button whose icon keeps the theme's gap of 8 pixels from its label; the style's own
// gap is half that.
class IconTextButton : public QPushButton
{
public:
    static constexpr int gap = 8;

    using QPushButton::QPushButton;

    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(gap - 4, 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString label = option.text;
        const QIcon icon = option.icon;
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect iconArea = _iconRect();
        icon.paint(&painter, iconArea, Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
        QRect textArea = rect();
        textArea.setLeft(iconArea.right() + 1 + gap);
        painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                            QPalette::ButtonText));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, label);
    }

private:
    // Where the icon is drawn, in the button's coordinates.
    QRect _iconRect() const
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const int content = iconSize().width() + gap + fontMetrics().horizontalAdvance(text());
        const int left = inner.left() + std::max(0, (inner.width() - content) / 2);
        return QRect(QPoint(left, inner.center().y() - iconSize().height() / 2 + 1), iconSize());
    }
};

// One recent folder: a tap or Enter opens it, the cross or Delete removes it from the list.
class RecentTile : public QWidget
{
public:
    RecentTile(const QString& path, WelcomePage* page,
               Workspace::RecentFoldersController& recentFolders, QWidget* parent)
        : QWidget(parent), _path(path), _page(page), _recentFolders(recentFolders)
    {
        setObjectName(QStringLiteral("recentTile"));
        setAccessibleName(path);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The keyboard's ring follows the hover box, inside the card.
        setProperty(Theme::FocusRing::insideProperty, true);
        setProperty(Theme::FocusRing::radiusProperty, 10);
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
        setStyleRole(name, "role", QStringLiteral("tileName"));
        auto* full = new QLabel(this);
        full->setObjectName(QStringLiteral("recentPath"));
        setStyleRole(full, "role", QStringLiteral("codePath"));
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
                [&recentFolders, path] { recentFolders.remove(path); });
        row->addWidget(remove);
        _remove = remove;
        _elide();
    }

    QWidget* removeButton() const { return _remove; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _page->openRecent(_path);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _page->openRecent(_path);
            return;
        case Qt::Key_Delete:
            _recentFolders.remove(_path);
            return;
        default:
            QWidget::keyPressEvent(event);
        }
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
    Workspace::RecentFoldersController& _recentFolders;
    QWidget* _remove = nullptr;
    QLabel* _name = nullptr;
    QLabel* _full = nullptr;
    bool _hovered = false;
};

} // namespace

StartChat::StartChat(const WelcomeSources& sources, QWidget* parent)
    : QWidget(parent)
    , _workspace(sources.workspace)
    , _chatProjects(sources.chatProjects)
    , _pendingPrompt(sources.pendingPrompt)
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
    setStyleRole(note, "role", QStringLiteral("note"));
    column->addWidget(note);
}

QPlainTextEdit* StartChat::editor() const
{
    return _box->editor();
}

QWidget* StartChat::sendButton() const
{
    return _box->sendButton();
}

void StartChat::start()
{
    const QString request = editor()->toPlainText().trimmed();
    if (request.isEmpty() || _starting)
        return;
    _setStarting(true);
    QString folder;
    try {
        folder = _chatProjects().createFor(request);
    } catch (const FileSystemException&) {
        _setStarting(false);
        editor()->setFocus();
        if (SnackBarHost* messenger = appMessenger())
            messenger->showMessage(AppLocalizations::of().projectFolderFailed());
        return;
    }
    _pendingPrompt().set(request);
    // Replaces this page with the new folder's workspace.
    _workspace.open(folder);
}

void StartChat::_setStarting(bool starting)
{
    _starting = starting;
    editor()->setReadOnly(starting);
    editor()->setEnabled(!starting);
    _box->sendButton()->setEnabled(!starting);
}

WelcomePage::WelcomePage(WelcomeSources sources, QWidget* parent)
    : QWidget(parent), _sources(std::move(sources))
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("welcomePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("background"));

    QWidget* columnWidget = addSteadyCentredColumn(this, 520, QMargins(24, 24, 24, 24));

    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TavrinLogo(44, columnWidget), 0, Qt::AlignLeft);
    column->addSpacing(14);
    auto* tagline = new QLabel(texts.welcomeTagline(), columnWidget);
    tagline->setObjectName(QStringLiteral("welcomeTagline"));
    setStyleRole(tagline, "role", QStringLiteral("titleMedium"));
    column->addWidget(tagline);
    column->addSpacing(28);
    _startChat = new StartChat(_sources, columnWidget);
    column->addWidget(_startChat);
    column->addSpacing(16);
    auto* pick = new IconTextButton(texts.openExistingFolder(), columnWidget);
    pick->setObjectName(QStringLiteral("openFolderButton"));
    pick->setCursor(Qt::PointingHandCursor);
    setStyleRole(pick, "kind", QStringLiteral("text"));
    _pick = pick;
    setThemedIcon(pick, QStringLiteral("folder_open"), 18);
    connect(pick, &QPushButton::clicked, this, [this] { _pickFolder(); });
    column->addWidget(pick, 0, Qt::AlignLeft);
    column->addSpacing(28);
    auto* heading = new QLabel(texts.recentHeading(), columnWidget);
    heading->setObjectName(QStringLiteral("recentHeading"));
    setStyleRole(heading, "role", QStringLiteral("heading"));
    column->addWidget(heading);
    column->addSpacing(10);
    _recentArea = new QVBoxLayout;
    _recentArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_recentArea);

    _corner = new QWidget(this);
    auto* corner = new QHBoxLayout(_corner);
    corner->setContentsMargins(0, 0, 0, 0);
    corner->setSpacing(4);
    corner->addWidget(new Ai::AccountMenuButton(_sources.account, _sources.modelConfig, _corner));
    corner->addWidget(new About::AboutButton(_sources.appVersion, _corner));
    corner->addWidget(new Settings::ThemeToggleButton(_sources.themeMode, _corner));
    // The balance comes and goes with the account: keep the corner as wide as it needs.
    _corner->installEventFilter(this);
    _placeCorner();

    connect(&_sources.recentFolders, &Workspace::RecentFoldersController::changed, this,
            [this] { _renderRecent(); });
    connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, this,
            [this] { _renderRecent(); });
    _renderRecent();
}

void WelcomePage::_orderTabs()
{
    // Top to bottom: the corner's buttons, the request box, the picker, then each tile
    // followed by its cross.
    QList<QWidget*> order;
    for (QWidget* widget = _corner->nextInFocusChain(); widget != _corner;
         widget = widget->nextInFocusChain()) {
        if (!_corner->isAncestorOf(widget))
            break;
        if (widget->focusPolicy() & Qt::TabFocus)
            order.append(widget);
    }
    order.append(_startChat->editor());
    order.append(_startChat->sendButton());
    order.append(_pick);
    for (QWidget* tile : std::as_const(_tiles)) {
        order.append(tile);
        order.append(static_cast<RecentTile*>(tile)->removeButton());
    }
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void WelcomePage::openRecent(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        _sources.workspace.open(path);
        return;
    }
    _sources.recentFolders.remove(path);
    if (SnackBarHost* messenger = appMessenger())
        messenger->showMessage(AppLocalizations::of().folderGone());
}

void WelcomePage::_pickFolder()
{
    // The picker runs its own event loop, in which this page may be replaced.
    QPointer<WelcomePage> self(this);
    Workspace::WorkspaceController& workspace = _sources.workspace;
    const AppLocalizations& texts = AppLocalizations::of();
    // The desktop's own picker (portal or platform theme) when there is one; the labels below
    // only show in the toolkit's picker. Owned by the window, which outlives the page.
    QPointer<QFileDialog> picker = new QFileDialog(window());
    picker->setObjectName(QStringLiteral("folderPicker"));
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    picker->setDirectory(QDir::homePath());
    picker->setLabelText(QFileDialog::LookIn, texts.pickerLookIn());
    picker->setLabelText(QFileDialog::FileName, texts.pickerFolder());
    picker->setLabelText(QFileDialog::Accept, texts.pickerChoose());
    picker->setLabelText(QFileDialog::Reject, texts.cancel());
    const bool chosen = picker->exec() == QDialog::Accepted;
    if (!picker)
        return;
    const QString folder = chosen ? picker->selectedFiles().value(0) : QString();
    picker->deleteLater();
    if (self && !folder.isEmpty())
        workspace.open(folder);
}

void WelcomePage::_renderRecent()
{
    // A tile that held the keyboard hands it to the tile now in its place, so the list can be
    // cleared from the keyboard.
    std::optional<int> focusedTile;
    QWidget* focus = QApplication::focusWidget();
    for (int i = 0; focus && i < _tiles.size(); ++i) {
        if (focus == _tiles[i] || _tiles[i]->isAncestorOf(focus))
            focusedTile = i;
    }
    _tiles.clear();
    if (_recentContent) {
        _recentArea->removeWidget(_recentContent);
        _recentContent->hide();
        _recentContent->deleteLater();
    }
    const QStringList& folders = _sources.recentFolders.state().folders;
    if (folders.isEmpty()) {
        auto* none = new QLabel(AppLocalizations::of().noRecentFolders(), this);
        none->setObjectName(QStringLiteral("noRecent"));
        setStyleRole(none, "role", QStringLiteral("smallBody"));
        _recentContent = none;
    } else {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("recentCard"));
        setStyleRole(card, "role", QStringLiteral("card"));
        auto* list = new QVBoxLayout(card);
        list->setContentsMargins(0, 4, 0, 4);
        list->setSpacing(0);
        for (const QString& folder : folders) {
            auto* tile = new RecentTile(folder, this, _sources.recentFolders, card);
            list->addWidget(tile);
            _tiles.append(tile);
        }
        _recentContent = card;
    }
    _recentArea->addWidget(_recentContent);
    _orderTabs();
    if (focusedTile) {
        if (_tiles.isEmpty())
            _pick->setFocus(Qt::TabFocusReason);
        else
            _tiles[std::min<qsizetype>(*focusedTile, _tiles.size() - 1)]->setFocus(
                Qt::TabFocusReason);
    }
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

} // namespace Tavrin::Welcome
