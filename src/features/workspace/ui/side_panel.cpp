/*
 * Builds a strip of two tabs over a stack with one holder for each, and keeps both in step with
 * the selected tab. Clicks, browser requests and outside callers change the selection through
 * selectTab, which builds the browser panel on first use and ends in _render. _render is where the
 * buttons, the stack and the new conversation button are brought in line with the state, so
 * changes to the account or the width end there too. The width mode also decides the side margins,
 * which _centre recomputes on each resize.
 */
#include "features/workspace/ui/side_panel.h"

#include "core/ui/app_dialog.h"
#include "core/ui/icon_button.h"
#include "core/ui/icons.h"
#include "features/agent/chat_controller.h"
#include "features/agent/ui/agent_panel.h"
#include "features/ai/ai_account_controller.h"
#include "features/browser/browser_controller.h"
#include "features/browser/ui/browser_panel.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/focus_ring.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace Tavrin::Workspace {

namespace {
Q_LOGGING_CATEGORY(lcWorkspace, "tavrin.workspace")
constexpr int stripHeight = 36;
constexpr int tabIconSize = 16;
} // namespace

PanelTab::PanelTab(const QString& label, QString iconName, QWidget* parent)
    : QAbstractButton(parent), _iconName(std::move(iconName))
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The tab can be reached with the Tab key, but a click on it does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setProperty(Theme::FocusRing::radiusProperty, 6);
    setProperty(Theme::FocusRing::insideProperty, true);
    QFont tabFont = font();
    tabFont.setPixelSize(13);
    tabFont.setWeight(QFont::Medium);
    setFont(tabFont);
    setFixedHeight(stripHeight);
}

QSize PanelTab::sizeHint() const
{
    // Mirrors paintEvent: 12 pixels, the icon, a gap of 6, the text, and 12 more pixels. A text 50
    // pixels wide gives 50 + 16 + 6 + 24 = 96.
    return {fontMetrics().horizontalAdvance(text()) + tabIconSize + 6 + 24, stripHeight};
}

void PanelTab::paintEvent(QPaintEvent*)
{
    const TavrinColors& colors = Theme::tavrin();
    const QColor color = isChecked() ? colors.text : colors.textFaint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int y = (height() - tabIconSize) / 2;
    painter.drawPixmap(12, y, tintedIcon(_iconName, color, tabIconSize, devicePixelRatioF()));
    painter.setPen(color);
    painter.setFont(font());
    // The bottom two pixels are left out for the accent line, checked or not, so the text does not
    // shift when the tab is selected.
    painter.drawText(QRect(12 + tabIconSize + 6, 0, width(), height() - 2),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (isChecked())
        painter.fillRect(0, height() - 2, width(), 2, colors.accent);
}

SidePanel::SidePanel(SidePanelSources sources, QWidget* parent)
    : QWidget(parent), _sources(std::move(sources))
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("sidePanel"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _strip = new QWidget(this);
    _strip->setObjectName(QStringLiteral("panelTabStrip"));
    _strip->setAttribute(Qt::WA_StyledBackground);
    setStyleRole(_strip, "role", QStringLiteral("tabStrip"));
    // The extra pixel pairs with the bottom margin of 1 below, so the tabs keep their full 36
    // pixels and the last row stays free.
    _strip->setFixedHeight(stripHeight + 1);
    auto* stripRow = new QHBoxLayout(_strip);
    stripRow->setContentsMargins(0, 0, 0, 1);
    _stripContent = new QWidget(_strip);
    stripRow->addWidget(_stripContent);
    auto* tabs = new QHBoxLayout(_stripContent);
    tabs->setContentsMargins(8, 0, 8, 0);
    tabs->setSpacing(0);
    _agentTabButton = new PanelTab(texts.agentTab(), QStringLiteral("sparkle"), _stripContent);
    _agentTabButton->setObjectName(QStringLiteral("agentTab"));
    _browserTabButton = new PanelTab(texts.browserTab(), QStringLiteral("globe"), _stripContent);
    _browserTabButton->setObjectName(QStringLiteral("browserTab"));
    _newConversation =
        new IconButton(QStringLiteral("edit"), texts.newConversation(), _stripContent);
    _newConversation->setObjectName(QStringLiteral("newConversation"));
    _newConversation->setIconSize(16);
    _newConversation->setBoxSize(28);
    tabs->addWidget(_agentTabButton);
    tabs->addWidget(_browserTabButton);
    tabs->addStretch(1);
    tabs->addWidget(_newConversation);
    column->addWidget(_strip);

    _body = new QStackedWidget(this);
    // The browser panel fills its holder when it lands.
    _agentHolder = new QWidget(_body);
    auto* agentRow = new QHBoxLayout(_agentHolder);
    agentRow->setContentsMargins(0, 0, 0, 0);
    _agentPanel =
        new Agent::AgentPanel(_sources.account, _sources.chat, _sources.chatServices, _agentHolder);
    agentRow->addWidget(_agentPanel);
    _browserHolder = new QWidget(_body);
    _browserHolder->setObjectName(QStringLiteral("browserHolder"));
    // The order matters: _render uses the tab number as the stack index, so the agent must be page
    // 0 and the browser page 1.
    _body->addWidget(_agentHolder);
    _body->addWidget(_browserHolder);
    column->addWidget(_body, 1);

    // Toggled, not clicked: a screen reader's Toggle action flips the state without a click.
    // A tab turned off by hand is the one already shown, and stays on.
    for (const auto& [button, tab] : {std::pair{_agentTabButton, agentTab},
                                      std::pair{_browserTabButton, browserTab}}) {
        // setChecked in _render emits toggled as well, so this slot is re-entered. Turning the
        // browser tab on selects it, and _render then turns the agent tab off; that signal finds
        // _selected already moved on and does nothing. Turning the shown tab off matches
        // _selected, so _render checks it again. The nesting ends because setChecked is silent
        // when nothing changes.
        connect(button, &QAbstractButton::toggled, this, [this, tab = tab](bool on) {
            if (on)
                selectTab(tab);
            else if (_selected == tab)
                _render();
        });
    }
    connect(_newConversation, &QAbstractButton::clicked, this,
            [this] { _newConversationTask(this, _sources.chat); });
    // The new conversation button depends on the account status, so it is shown or hidden again
    // here.
    connect(&_sources.account, &Ai::AiAccountController::changed, this, [this] { _render(); });
    // The provider is called here and again inside the slot, so it has to return the same
    // controller each time. As long as a request is set, each change of the browser brings its tab
    // to the front.
    connect(&_sources.browser(), &Browser::BrowserController::changed, this, [this] {
        if (_sources.browser().state().request)
            selectTab(browserTab);
    });
    // Ends the construction with the first style role, margins and _render, which is what checks
    // the agent tab.
    setWide(true);
}

// Static, with its arguments taken by value, so the coroutine owns what it needs and the panel may
// be destroyed while the chat is still working.
QCoro::Task<> SidePanel::_newConversationTask(QPointer<SidePanel> self,
                                              std::function<Agent::ChatController&()> chat)
{
    try {
        co_await chat().newConversation();
    } catch (const std::exception& error) {
        // Clearing the saved conversation failed; the new conversation still starts.
        qCWarning(lcWorkspace) << "new conversation:" << error.what();
    }
    // A new conversation starts with typing.
    if (self)
        self->focusEntry();
}

void SidePanel::focusEntry()
{
    // In the browser tab this leaves the focus alone.
    if (_selected == agentTab)
        _agentPanel->focusEntry();
}

void SidePanel::selectTab(int tab)
{
    // Set before anything is rendered, since the toggled slots compare against it.
    _selected = tab;
    // The flag goes up before the panel is built, so a call that comes back here in the meantime
    // does not build a second one.
    if (tab == browserTab && !_browserCreated) {
        _browserCreated = true;
        auto* browser = new Browser::BrowserPanel(_sources.browser(), _browserHolder);
        auto* layout = new QVBoxLayout(_browserHolder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
    }
    _render();
}

void SidePanel::setWide(bool wide)
{
    _wide = wide;
    setStyleRole(this, "role",
                         wide ? QStringLiteral("background") : QStringLiteral("surface"));
    _centre();
    _render();
}

void SidePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _centre();
}

// When wide, the tab strip's content and the agent stay at most 820 pixels wide, centred.
void SidePanel::_centre()
{
    // At 1001 pixels wide the surplus is 181: 90 go left and the odd pixel makes 91 on the right.
    // The browser holder gets no such margins and uses the full width.
    const int surplus = _wide ? std::max(0, width() - maxWideContent) : 0;
    const int left = surplus / 2;
    _strip->layout()->setContentsMargins(left, 0, surplus - left, 1);
    _agentHolder->layout()->setContentsMargins(left, 0, surplus - left, 0);
}

void SidePanel::_render()
{
    _agentTabButton->setChecked(_selected == agentTab);
    _browserTabButton->setChecked(_selected == browserTab);
    _body->setCurrentIndex(_selected);
    // Starting a conversation needs a connected account, and the button belongs to the agent tab
    // alone.
    const bool connected = _sources.account.state().status == Ai::AccountStatus::connected;
    _newConversation->setVisible(_selected == agentTab && connected);
}

} // namespace Tavrin::Workspace
