/*
 * Turns the fault found in a pattern, or in a pair of sizes, into the sentence the user reads.
 */
#include "pattern_faults.h"

namespace zembra::window {

QString patternFaultText(Exclusions::Fault fault) {
    using Fault = Exclusions::Fault;
    switch (fault) {
    case Fault::Empty:
        return QStringLiteral("何も指していません");
    case Fault::EmptyComponent:
        return QStringLiteral("空の要素 (//) があります");
    case Fault::DotComponent:
        return QStringLiteral(". や .. は要素に使えません");
    case Fault::UnclosedSet:
        // The doubled backslash is a single one on the screen.
        return QStringLiteral("[ に対応する ] がありません (文字の [ は \\[ と書きます)");
    case Fault::UnknownClass:
        return QStringLiteral("知らない文字クラスです");
    case Fault::TrailingBackslash:
        return QStringLiteral("最後の \\ の後に文字がありません");
    case Fault::NameTooLong:
        return QStringLiteral("255 バイトより長い名前にしか合いません");
    case Fault::ControlCharacter:
        return QStringLiteral("タブや改行などの制御文字があります");
    case Fault::TrailingSpace:
        return QStringLiteral("最後が空白です (空白で終わる名前は \\ を前に付けて書きます)");
    // Leaves the switch for the text below it, which also gives every path a return value; a fault
    // added to the enum without a case here would be shown as crossed sizes.
    case Fault::SizesCross:
        break;
    }
    return QStringLiteral("最小サイズが最大サイズより大きくなっています");
}

} // namespace zembra::window
