/*
 * Builds a complete application for each test, with storage in memory, a temporary home and a
 * fixed version, and puts the real window on top of it. Construction ends once the account has
 * left its loading state, so tests start from a settled screen. A sign-in runs from the button
 * through the container's address opener to the played browser and the fake, and counts as done
 * when both sides agree on the balance. The menu helpers build a new menu at each call and read or
 * trigger its actions.
 */
#pragma once

// The real window over a container whose cloud settings point at the fake backend. The
// browser is played: the Google sign-in is walked through the fake, payment pages are only
// recorded.

#include "container.h"
#include "core/ui/app_messenger.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/ui/account_menu_button.h"
#include "features/cloud/ui/buy_credits_dialog.h"
#include "features/window/ui/app_window.h"
#include "support/fake_cloud.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "support/shell_harness.h"

#include "features/cloud/cloud_test_support.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Tavrin::Cloud {

// The container's callbacks hold `this`, so the object must stay where it was built. Members are
// destroyed in reverse order, which keeps the fake and the temporary home alive until the
// container is gone.
struct CloudScreen
{
    Testing::FakeCloud fake;
    GoogleBrowser google;
    // Shared with the opener callback, which keeps its own reference to the list.
    std::shared_ptr<QList<QUrl>> paymentPages = std::make_shared<QList<QUrl>>();
    QTemporaryDir home;
    QString project;
    std::unique_ptr<Container> container;
    std::unique_ptr<Window::AppWindow> window;

    explicit CloudScreen(bool cloud = true)
    {
        using namespace std::chrono_literals;
        // A static setting, so it holds for the whole process. At 40 ms, three checks take about
        // 120 ms, well within the tests' timeouts of seconds.
        BuyCreditsDialog::pollInterval = 40ms;
        project = home.filePath(QStringLiteral("loja-da-ana"));
        QDir().mkpath(project);
        ContainerOverrides overrides;
        // New stores for each screen: no session or preference passes from one test to the next.
        overrides.preferences = std::make_unique<Testing::InMemoryPreferences>();
        overrides.secureStore = std::make_unique<Testing::InMemorySecureStore>();
        overrides.appDataDirectory = [this] {
            return home.filePath(QStringLiteral("data"));
        };
        overrides.documentsDirectory = [this] {
            return home.path();
        };
        // Keeps requests meant for OpenRouter on this machine.
        overrides.openRouterHost = QStringLiteral("http://127.0.0.1:1");
        // Fixed, because the update test relies on it being lower than the 2.0.0 it publishes.
        overrides.appVersion = QStringLiteral("1.4.0");
        overrides.updateDirectory = home.filePath(QStringLiteral("updates"));
        // Releases unsigned, whatever key the build carries.
        overrides.updatePublicKey = QString();
        // Without the cloud both settings keep their defaults, which is how the tests get an
        // application with no cloud account.
        if (cloud) {
            overrides.cloudUrl = fake.baseUrl();
            overrides.cloudKey = fake.publishableKey();
        }
        // The application and the backend read the same clock, so they cannot disagree about the
        // time.
        overrides.cloudClock = [this] {
            return fake.now();
        };
        overrides.deviceFingerprint = []() -> QCoro::Task<std::optional<QString>> {
            co_return QString(64, u'f');
        };
        // The opener shares its state with `google`, so flags a test sets later still take effect
        // here.
        overrides.openExternalUrl = [pages = paymentPages,
                                     signIn = google.opener()](const QUrl& address) {
            // The scheme decides: an https address is a payment page and is recorded, while others
            // go to the played browser.
            if (address.scheme() == QLatin1String("https")) {
                pages->append(address);
                return true;
            }
            return signIn(address);
        };
        container = std::make_unique<Container>(std::move(overrides));
        // The window works on the container by reference, so the container has to exist first.
        window = std::make_unique<Window::AppWindow>(*container);
        window->resize(1280, 800);
        window->show();
        // Focus and keyboard checks need an active window.
        QApplication::setActiveWindow(window.get());
        waitUntil([this] { return status() != Ai::AccountStatus::loading; });
        Testing::settle();
    }

    ~CloudScreen()
    {
        // The window goes while the container it refers to is still alive, and pending events are
        // handled before the rest is destroyed.
        window.reset();
        Testing::settle();
    }

    static bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
    {
        return Testing::waitUntil(done, milliseconds);
    }

    Ai::AiAccountController& account() { return container->aiAccountProvider(); }
    // The purchase dialog over the window, given what the account menu gives it.
    BuyCreditsDialog* buyCredits()
    {
        // Payment pages pass through the container's opener, so they end up in the recorded list.
        return showBuyCredits(
            window.get(), account(), container->supabaseClientProvider(),
            [this](const QUrl& page) { return container->openExternalUrl(page); });
    }
    Ai::AccountStatus status() { return account().state().status; }
    template<typename T = QWidget> T* in(const char* name) const
    {
        return Testing::findIn<T>(window.get(), name);
    }
    QString snackBar() const
    {
        SnackBarHost* messenger = appMessenger();
        // No message host reads as an empty text.
        return messenger ? messenger->currentText() : QString();
    }

    // Through the login page, as the user does.
    bool signIn()
    {
        QPushButton* google = in<QPushButton>("googleButton");
        // A missing or hidden button means there is no login page to use, and the sign-in fails at
        // once.
        if (!google || !google->isVisible())
            return false;
        google->click();
        // Signed in once the bonus was asked for and the balance shown is the backend's.
        return waitUntil([this] {
            const Ai::AiAccountState& state = account().state();
            if (state.status != Ai::AccountStatus::connected || state.balanceLoading ||
                fake.functionCalls(QStringLiteral("bonus-boas-vindas")).isEmpty() ||
                !state.balance || !state.balance->remaining || !state.email)
                return false;
            const std::optional<qint64> cents = fake.balanceCents(fake.userId(*state.email));
            // Compared in whole cents, since a double may fall just short: 0.29 * 100 gives
            // 28.999…, which rounds to 29.
            return cents && qRound64(*state.balance->remaining * 100) == *cents;
        });
    }

    Ai::AccountMenuButton* menuButton() const
    {
        // Only a visible button counts; the menu helpers need one to be there.
        for (auto* button : window->findChildren<Ai::AccountMenuButton*>()) {
            if (button->isVisible())
                return button;
        }
        return nullptr;
    }
    QStringList menuTexts() const
    {
        // The caller owns the menu that buildMenu() returns, so it is deleted on return.
        std::unique_ptr<QMenu> menu(menuButton()->buildMenu());
        QStringList texts;
        // Separators become a dash, so a comparison covers the grouping as well as the items.
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
    void trigger(const QString& text) const
    {
        std::unique_ptr<QMenu> menu(menuButton()->buildMenu());
        for (QAction* action : menu->actions()) {
            // The text must match in full; with no match nothing is triggered, and the caller's
            // next check has to notice.
            if (action->text() == text)
                action->trigger();
        }
    }
};

} // namespace Tavrin::Cloud
