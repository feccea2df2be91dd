#include "features/update/update_controller.h"

#include <QLoggingCategory>
#include <QPointer>

namespace Tavrin::Update {

UpdateController::UpdateController(const AppUpdater& updater, std::optional<QUrl> manifestUrl,
                                   QString version, QObject* parent)
    : QObject(parent)
    , _updater(updater)
    , _manifestUrl(std::move(manifestUrl))
    , _version(std::move(version))
{
    if (!_manifestUrl)
        return;
    _timer.setObjectName(QStringLiteral("updateCheckTimer"));
    _timer.setInterval(checkIntervalMs);
    connect(&_timer, &QTimer::timeout, this, [this] { checkInBackground(); });
    _timer.start();
    QTimer::singleShot(0, this, [this] { _startUp(); });
}

UpdateController::~UpdateController() = default;

QCoro::Task<> UpdateController::_startUp()
{
    QPointer<UpdateController> self(this);
    try {
        co_await _updater.cleanOldInstallers();
        if (!self)
            co_return;
        co_await check(true);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "start-up update check failed:" << e.what();
    }
}

void UpdateController::checkInBackground()
{
    [](QPointer<UpdateController> self) -> QCoro::Task<> {
        try {
            co_await self->check(false);
        } catch (const std::exception& e) {
            qCWarning(lcUpdate) << "update check failed:" << e.what();
        }
    }(this);
}

void UpdateController::installInBackground()
{
    [](QPointer<UpdateController> self) -> QCoro::Task<> {
        try {
            co_await self->install();
        } catch (const std::exception& e) {
            qCWarning(lcUpdate) << "update install failed:" << e.what();
        }
    }(this);
}

QCoro::Task<> UpdateController::check(bool atStartup)
{
    if (!_manifestUrl || _checking)
        co_return;
    const UpdateStatus status = _state.status;
    if (status == UpdateStatus::downloading || status == UpdateStatus::installing ||
        status == UpdateStatus::failed)
        co_return;
    QPointer<UpdateController> self(this);
    _checking = true;
    std::optional<AppRelease> release;
    try {
        release = co_await _updater.check(*_manifestUrl, _version);
    } catch (...) {
        if (self)
            _checking = false;
        throw;
    }
    if (!self)
        co_return;
    if (!release) {
        _checking = false;
        co_return;
    }
    if (atStartup) {
        try {
            co_await _install(*release, true);
        } catch (...) {
            if (self)
                _checking = false;
            throw;
        }
        if (self)
            _checking = false;
        co_return;
    }
    _publish({UpdateStatus::available, release, std::nullopt, std::nullopt, false});
    _checking = false;
}

QCoro::Task<> UpdateController::install()
{
    if (!_state.release || _state.status == UpdateStatus::downloading ||
        _state.status == UpdateStatus::installing)
        co_return;
    const AppRelease release = *_state.release;
    co_await _install(release, _state.atStartup);
}

QCoro::Task<> UpdateController::_install(AppRelease release, bool atStartup)
{
    QPointer<UpdateController> self(this);
    _publish({UpdateStatus::downloading, release, std::nullopt, std::nullopt, atStartup});
    try {
        const auto onProgress = [self, release, atStartup](std::optional<double> progress) {
            if (self)
                self->_publish(
                    {UpdateStatus::downloading, release, progress, std::nullopt, atStartup});
        };
        QCoro::Task<QString> downloading = _updater.download(release, onProgress);
        const QString file = co_await std::move(downloading);
        if (!self)
            co_return;
        _publish({UpdateStatus::installing, release, std::nullopt, std::nullopt, atStartup});
        if (_beforeInstall) {
            Hook before = _beforeInstall;
            co_await before();
        }
        if (!self)
            co_return;
        co_await _updater.launchInstaller(file);
        if (!self)
            co_return;
        if (_closeApp) {
            Hook close = _closeApp;
            co_await close();
        }
    } catch (const UpdateException& e) {
        qCWarning(lcUpdate) << e.toString();
        if (self)
            self->_publish({UpdateStatus::failed, release, std::nullopt, e.message(), atStartup});
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "update failed:" << e.what();
        if (self)
            self->_publish({UpdateStatus::failed, release, std::nullopt,
                            QString::fromUtf8(e.what()), atStartup});
    }
}

void UpdateController::dismiss()
{
    if (_state.status == UpdateStatus::available)
        _publish({});
}

void UpdateController::later()
{
    if (_state.atStartup || !_state.release)
        return;
    _publish({UpdateStatus::available, _state.release, std::nullopt, std::nullopt, false});
}

void UpdateController::_publish(UpdateState state)
{
    if (state == _state)
        return;
    _state = std::move(state);
    emit changed();
}

} // namespace Tavrin::Update
