#pragma once

// The update flow: a check at start-up and every 30 minutes; a release found at start-up is
// installed at once, one found later waits in the banner. Before the installer starts the open
// tabs are saved, and once it runs the application closes, through two hooks the window sets.

#include "features/update/app_updater.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Tavrin::Update {

enum class UpdateStatus { upToDate, available, downloading, installing, failed };

struct UpdateState
{
    UpdateStatus status = UpdateStatus::upToDate;
    std::optional<AppRelease> release;
    std::optional<double> progress;
    std::optional<QString> error;
    bool atStartup = false;

    // Downloading, installing or failed: the update page covers the window.
    bool coversWindow() const
    {
        return status == UpdateStatus::downloading || status == UpdateStatus::installing
               || status == UpdateStatus::failed;
    }
    bool operator==(const UpdateState&) const = default;
};

class UpdateController : public QObject
{
    Q_OBJECT
public:
    using Hook = std::function<QCoro::Task<>()>;
    static constexpr int checkIntervalMs = 30 * 60 * 1000;

    // The updater must outlive the controller. Without a manifest address nothing is checked.
    UpdateController(const AppUpdater& updater, std::optional<QUrl> manifestUrl, QString version,
                     QObject* parent = nullptr);
    ~UpdateController() override;

    const UpdateState& state() const { return _state; }
    // A check, or the install a start-up check began, is under way.
    bool checking() const { return _checking; }

    QCoro::Task<> check(bool atStartup = false);
    QCoro::Task<> install();
    void dismiss();
    void later();
    // check() and install() from a signal, timer or click: failures end up in the log, never
    // in the event loop.
    void checkInBackground();
    void installInBackground();

    // Run after the download and before the installer starts (saving the open tabs); a throw
    // stops the install. Nothing by default.
    void setBeforeInstall(Hook hook) { _beforeInstall = std::move(hook); }
    // Run once the installer has started (closing the window). Nothing by default.
    void setCloseApp(Hook hook) { _closeApp = std::move(hook); }

signals:
    void changed();

private:
    QCoro::Task<> _startUp();
    QCoro::Task<> _install(AppRelease release, bool atStartup);
    void _publish(UpdateState state);

    const AppUpdater& _updater;
    std::optional<QUrl> _manifestUrl;
    QString _version;
    UpdateState _state;
    QTimer _timer{this};
    bool _checking = false;
    Hook _beforeInstall;
    Hook _closeApp;
};

} // namespace Tavrin::Update
