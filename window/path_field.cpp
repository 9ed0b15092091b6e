#include "path_field.h"

#include "decoded_text.h"

namespace zembra::window {

void PathField::setPath(std::string_view bytes) {
    bytes_.assign(bytes);
    shown_ = decodedText(bytes);
    setText(shown_);
}

std::string PathField::path() const {
    const QString current = text();
    if (current == shown_)
        return bytes_;
    return current.toStdString();
}

} // namespace zembra::window
