/*
 * Puts a message and a path into one text, the path through appendVisiblePath so that a line end
 * in a file name cannot add a line.
 */
#include "error_text.h"

#include "slots_in_trash.h"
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

std::string inTrashText(std::string_view path) {
    std::string text(kInTrashMessage);
    text += '\n';
    appendVisiblePath(text, path);
    return text;
}

} // namespace zembra
