#pragma once

#include "progress.h"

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

// A run that its user stopped, and where: "ディレクトリーの検索中に中止しました".
inline QString stoppedText(Stage stage) {
    switch (stage) {
    case Stage::Scan:
        return QStringLiteral("ディレクトリーの検索中に中止しました");
    case Stage::Order:
        return QStringLiteral("ファイルの並べ替え中に中止しました");
    case Stage::Compare:
        return QStringLiteral("内容の比較中に中止しました");
    case Stage::Walk:
        return QStringLiteral("同じファイルの照合中に中止しました");
    case Stage::Plan:
        return QStringLiteral("消去の準備中に中止しました");
    case Stage::Remove:
        break;
    }
    return QStringLiteral("消去中に中止しました");
}

// A run that found no pair.
inline QString nothingFoundText() {
    return QStringLiteral("同じファイルは見つかりませんでした");
}

// The counter label's text for the pair walk at `k` of the last index `n`: "k/n".
inline QString counterText(int k, int n) {
    return QStringLiteral("%1/%2").arg(k).arg(n);
}

} // namespace zembra::window
