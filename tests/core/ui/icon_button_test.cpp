#include "core/ui/icon_button.h"

#include "support/shell_harness.h"
#include "theme/ui/app_theme.h"

#include "support/qt_printers.h"

#include <QEnterEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

using namespace Testing;

// The button's background, sampled near a corner where the icon never reaches.
QColor background(IconButton& button)
{
    const QImage shot = button.grab().toImage();
    return shot.pixelColor(QPoint(4, button.height() / 2) * shot.devicePixelRatio());
}

// Hover looks only come from the pointer: not from keyboard focus, and not left over from a
// pointer that was over the button when it was hidden (a page replaced, a dialog on top).
TEST(IconButton, LooksHoveredOnlyUnderThePointer)
{
    struct Case
    {
        const char* name;
        bool enter;
        bool hideAndShow;
        bool focus;
        bool hovered;
    } const cases[] = {
        {"resting", false, false, false, false},
        {"pointer over it", true, false, false, true},
        {"keyboard focus", false, false, true, false},
        {"hidden under the pointer and shown again", true, true, false, false},
    };
    const TavrinColors& colors = Theme::tavrin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new IconButton(QStringLiteral("account"), QStringLiteral("Conta"), &window);
        layout->addWidget(button);
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
        if (c.enter) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(button, &enter);
        }
        if (c.hideAndShow) {
            button->hide();
            button->show();
        }
        if (c.focus)
            button->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_EQ(button->hovered(), c.hovered);
        EXPECT_EQ(background(*button) == colors.hover, c.hovered)
            << background(*button).name().toStdString();
    }
}

} // namespace
} // namespace Tavrin
