#include "error_text.h"

#include "visible_path.h"

namespace zembra {

std::string errorBoxText(const EInOutError& e) {
    std::string text = std::string(e.what()) + ".";
    if (!e.path().empty()) {
        text += '\n';
        appendVisiblePath(text, e.path());
    }
    return text;
}

} // namespace zembra
