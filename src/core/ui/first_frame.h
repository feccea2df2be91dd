#pragma once

// The window's first frame: start-up work the first page does not need waits behind it.

#include <functional>

class QWidget;

namespace Tavrin {

// Marks the first frame at the first paint of any widget of `window`, whichever page it shows;
// with TAVRIN_REPORT_FIRST_FRAME set the program then prints "first-frame" (the start-up
// benchmark and the start-up tests wait for it).
void watchFirstFrame(QWidget* window);
// Runs `work` once the first frame is on the screen (at once, queued, after that).
void afterFirstFrame(std::function<void()> work);

} // namespace Tavrin
