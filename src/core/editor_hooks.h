#pragma once

// What the shell asks of the editor: whether any tab holds unsaved changes (closing the
// window or the folder asks first) and saving the active tab (Ctrl+S). The container answers
// the first from the editor; tests may put their own answers in either.

#include <functional>

namespace Tavrin {

struct EditorHooks
{
    std::function<bool()> hasUnsaved = [] {
        return false;
    };
    // Empty: the page saves the current tab itself.
    std::function<void()> saveCurrent;
};

} // namespace Tavrin
