#include "core/ui/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>
#include <vector>

namespace Tavrin {

namespace {

enum class FirstFrame { waiting, painted, past };
FirstFrame firstFrame = FirstFrame::waiting;

std::vector<std::function<void()>>& afterFirstFrameWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

void noteFirstFrame();

// The first paint of any widget of the window marks its first frame. A watch on the whole
// application rather than on one page: work that waits for the first frame must not depend on
// which page shows (the login page, the welcome page, a project, the update page).
class FirstPaintWatch : public QObject
{
public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window), _window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == _window) {
            QCoreApplication::instance()->removeEventFilter(this);
            noteFirstFrame();
            deleteLater();
        }
        return false;
    }

private:
    QWidget* _window;
};

void noteFirstFrame()
{
    if (firstFrame != FirstFrame::waiting)
        return;
    firstFrame = FirstFrame::painted;
    // Queued, so it follows the frame's flush to the screen.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (!qEnvironmentVariableIsEmpty("TAVRIN_REPORT_FIRST_FRAME")) {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
            }
            firstFrame = FirstFrame::past;
            // Each piece in its own turn of the event loop, so input is handled in between.
            for (std::function<void()>& work : std::exchange(afterFirstFrameWork(), {}))
                QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
        },
        Qt::QueuedConnection);
}

} // namespace

void afterFirstFrame(std::function<void()> work)
{
    if (firstFrame == FirstFrame::past)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
    else
        afterFirstFrameWork().push_back(std::move(work));
}

void watchFirstFrame(QWidget* window)
{
    new FirstPaintWatch(window);
}

} // namespace Tavrin
