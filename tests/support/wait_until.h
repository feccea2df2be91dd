#pragma once

// Spins the event loop until a condition holds, for tests of asynchronous work.

#include <QTest>

#include <functional>

namespace Tavrin::Testing {

// Whether `done` held within `milliseconds`; the event loop runs in steps of `step`.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000, int step = 5)
{
    for (int waited = 0; !done() && waited < milliseconds; waited += step)
        QTest::qWait(step);
    return done();
}

} // namespace Tavrin::Testing
