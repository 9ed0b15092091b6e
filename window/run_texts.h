#pragma once

#include <QString>

#include <string_view>

namespace zembra::window {

// The application's title: the window's caption between runs and the title of every box.
inline constexpr std::string_view kAppTitle = "ZEMBRA";

// The caption while the scan counts the files it finds: "ZEMBRA N検索中です".
inline QString scanCaption(int filesFound) {
    return QStringLiteral("ZEMBRA %1検索中です").arg(filesFound);
}

// The caption while the run waits for another run's removals to end before its own.
inline QString lockWaitCaption() {
    return QStringLiteral("ZEMBRA 他の消去が終わるのを待っています");
}

// The counter label's text for the pair walk at `k` of the last index `n`: "k/n".
inline QString counterText(int k, int n) {
    return QStringLiteral("%1/%2").arg(k).arg(n);
}

} // namespace zembra::window
