/*
 * Keeps the message in UTF-8 as well, ready for what().
 */
#include "features/ai/ai_exception.h"

namespace Tavrin::Ai {

AiException::AiException(QString message) : _message(std::move(message))
{
    _what = _message.toStdString();
}

} // namespace Tavrin::Ai
