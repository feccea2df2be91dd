#pragma once

// What the shell asks of the editor: whether any tab holds unsaved changes (closing the
// window or the folder asks first) and saving the active tab (Ctrl+S). Until the editor
// registers itself there are no tabs.

#include <functional>

namespace Tavrin {

struct EditorHooks
{
    std::function<bool()> hasUnsaved = [] {
        return false;
    };
    std::function<void()> saveCurrent = [] {
    };
};

} // namespace Tavrin
