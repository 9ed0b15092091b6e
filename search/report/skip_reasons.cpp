/*
 * Turns the reason a planned removal did not happen into a sentence for people or a short name for
 * scripts. Both look the reason up in one constant table, but the sentence comes from the error's
 * message instead where the errno says more.
 */
#include "skip_reasons.h"

#include "io_error.h"

#include <cerrno>

namespace zembra {

namespace {

using Reason = RemovalSkip::Reason;

struct ReasonRow {
    Reason reason;
    std::string_view name;
    std::string_view text; // empty: the error's own words
};

// Rows are found by their reason, so their order is free. A reason whose text is empty needs its
// own case in skipReasonText, or its sentence comes out empty.
constexpr ReasonRow kReasons[] = {
    {Reason::Changed, "changed", "スキャンの後で変更されました"},
    {Reason::Vanished, "vanished", ""},
    {Reason::NoKeptCopy, "no-kept-copy", "残すコピーが変更されたか、なくなりました"},
    {Reason::Unproven, "unproven",
     "スキャンの直前に変更されたため、変わっていないと確かめられません"},
    {Reason::NoTrash, "no-trash", "ごみ箱が使えません"},
    {Reason::NoLock, "no-lock",
     "ほかの ZEMBRA と消去の順番を決めるロックファイル zembra-removal.lock "
     "(/run/lock または /tmp) が使えません: "},
    {Reason::Failed, "failed", ""},
    {Reason::GrantsDiffer, "grants-differ",
     "残すコピーと所有者、グループ、アクセス権または拡張属性が違います"},
    {Reason::NotOnRecord, "not-on-record", "報告の行を書き込めませんでした"},
    {Reason::OutsideNames, "outside-names",
     "検索したディレクトリの外にも同じファイルの名前 (ハードリンク) があり、"
     "この名前を消しても何も空きません"},
};

const ReasonRow& rowOf(Reason reason) {
    for (const ReasonRow& row : kReasons)
        if (row.reason == reason)
            return row;
    // A reason without a row reads as Failed. The Failed row must stay in the table: without it
    // this call would recurse without end.
    return rowOf(Reason::Failed);
}

// What the system refused, where the refusal says more than its error message.
std::string refusalText(int error) {
    // EXDEV, for instance, gets its own sentence, while ENOSPC falls through to the general
    // message. ENOTSUP equals EOPNOTSUPP on Linux, so a case for both would not compile there.
    switch (error) {
    case EXDEV:
        return "残すコピーと別のファイルシステムにあります";
    case EMLINK:
        return "リンクの数が上限に達しています";
    case EROFS:
        return "読み取り専用のファイルシステムにあります";
    case EOPNOTSUPP:
        return "ファイルシステムがこの操作に対応していません";
    default:
        return ioErrorMessage(error);
    }
}

} // namespace

std::string skipReasonText(const RemovalSkip& why) {
    switch (why.reason) {
    case Reason::Vanished:
        // The message is fixed to ENOENT, so `why.error` may be left 0 for this reason.
        return ioErrorMessage(ENOENT);
    case Reason::NoLock:
        // The row's text ends in a colon and a space, ready for the message appended here.
        return std::string(rowOf(why.reason).text) + ioErrorMessage(why.error);
    case Reason::Failed:
        return refusalText(why.error);
    default:
        return std::string(rowOf(why.reason).text);
    }
}

std::string_view skipReasonName(Reason reason) {
    // The view points at a string literal, so it stays valid for the whole run.
    return rowOf(reason).name;
}

} // namespace zembra
