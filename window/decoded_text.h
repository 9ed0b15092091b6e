#pragma once

#include <QString>

#include <string_view>

namespace zembra::window {

// Bytes of the search (paths, report lines, captions) as the screen shows them. Bytes
// that are not valid UTF-8 show as replacement characters; the bytes themselves are kept
// where they matter (the report, the path field).
inline QString decodedText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace zembra::window
