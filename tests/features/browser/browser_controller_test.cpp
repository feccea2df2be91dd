/*
 * Checks how typed text becomes a browser address, and that the controller announces each request
 * to open one. The first part is a pure function driven by a table, where local names get http and
 * other bare names get https. The second part listens to the changed signal and compares the
 * requests by identity.
 */
#include "features/browser/browser_controller.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Browser {
namespace {

TEST(NormalizeAddress, PicksTheSchemeByTheKindOfAddress)
{
    struct Case
    {
        const char* label;
        QString text;
        std::optional<QString> expected;
    };
    // Up to four digits appear here as a port, and six are taken as a host. Text that already has
    // a scheme passes through untouched. The local names match in lower-case ASCII and must end
    // the host: "my-app.localhost" is local, "localhost.com" is not.
    const Case cases[] = {
        {"blank", "", std::nullopt},
        {"blanks only", " \t\n", std::nullopt},
        {"bare port", "3000", "http://localhost:3000"},
        {"bare port with blanks", "  3000 \n", "http://localhost:3000"},
        {"six digits are no port", "123456", "https://123456"},
        {"non-ASCII digits are no port", "\u0663\u0660\u0660\u0660",
         "https://\u0663\u0660\u0660\u0660"},
        {"colon, port and path", ":8080/api", "http://localhost:8080/api"},
        {"file URL unchanged", "file:///C:/site/index.html", "file:///C:/site/index.html"},
        {"https URL unchanged", "https://example.com/a", "https://example.com/a"},
        {"any scheme unchanged", "view-source+x.1://page", "view-source+x.1://page"},
        {"loopback name, port and path", "localhost:5173/app", "http://localhost:5173/app"},
        {"loopback name alone", "localhost", "http://localhost"},
        {"loopback address alone", "127.0.0.1", "http://127.0.0.1"},
        {"any address", "0.0.0.0:8000", "http://0.0.0.0:8000"},
        {"bracketed IPv6 loopback and port", "[::1]:8080", "http://[::1]:8080"},
        {"name under localhost", "my-app.localhost", "http://my-app.localhost"},
        {"name under test with path", "site_1.test/x", "http://site_1.test/x"},
        {"loopback name then another domain", "localhost.com", "https://localhost.com"},
        {"loopback name in capitals", "LOCALHOST:3000", "https://LOCALHOST:3000"},
        {"non-ASCII name under localhost", "caf\u00e9.localhost", "https://caf\u00e9.localhost"},
        {"public host", "example.com", "https://example.com"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeAddress(c.text), c.expected) << c.label;
}

TEST(BrowserController, EveryRequestNotifiesEvenForTheSameAddress)
{
    BrowserController browser;
    EXPECT_FALSE(browser.state().request);
    // Holding shared pointers keeps the first request alive, so the second can't reuse its memory
    // address and look equal.
    QList<std::shared_ptr<const BrowserRequest>> seen;
    // The slot reads the state during the signal, so the new request must already be stored when
    // changed is emitted.
    QObject::connect(&browser, &BrowserController::changed, &browser,
                     [&browser, &seen] { seen.append(browser.state().request); });

    const auto first = browser.open("http://localhost:3000");
    const auto second = browser.open("http://localhost:3000");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], first);
    EXPECT_EQ(seen[1], second);
    // Pointers are compared, not addresses: opening the same URL twice makes two requests, which
    // lets a listener tell a repeat from no change.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->url, "http://localhost:3000");
}

} // namespace
} // namespace Tavrin::Browser
