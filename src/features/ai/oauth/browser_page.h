#pragma once

// The page the browser shows when it comes back from a sign-in.

#include "theme/tavrin_colors.h"

#include <QByteArray>
#include <QString>

namespace Tavrin::Ai {

// A whole HTML document in UTF-8: the infinity mark in `accent` over the message, centred, in
// the given colours. The message is inserted as it is (it is always one of our own texts).
QByteArray browserPage(const TavrinColors& colors, const QString& message);

} // namespace Tavrin::Ai
