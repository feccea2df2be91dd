#include "features/welcome/pending_prompt_controller.h"

namespace Tavrin::Welcome {

void PendingPromptController::set(QString request)
{
    _state = std::move(request);
    emit changed();
}

std::optional<QString> PendingPromptController::take()
{
    std::optional<QString> request = std::exchange(_state, std::nullopt);
    if (request)
        emit changed();
    return request;
}

} // namespace Tavrin::Welcome
