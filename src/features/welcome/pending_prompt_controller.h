#pragma once

// The request typed on the welcome page, waiting for the new project's chat view to send it.

#include <QObject>
#include <QString>

#include <optional>

namespace Tavrin::Welcome {

class PendingPromptController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString>& state() const { return _state; }
    void set(QString request);
    // The pending request, cleared in the same step.
    std::optional<QString> take();

signals:
    void changed();

private:
    std::optional<QString> _state;
};

} // namespace Tavrin::Welcome
