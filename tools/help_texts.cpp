/*
 * Holds the command line's synopsis and two translations of its option help as constant text, and
 * decides which language applies. The accessors hand out views of string literals, so nothing is
 * allocated and a view stays valid as long as the program runs. The language is settled in two
 * steps that share no state: messagesInJapanese() reads the environment, and helpText() takes the
 * answer as a plain flag, so a caller can also ask for either language outright.
 */
#include "help_texts.h"

#include <cstdlib>

namespace zembra::tools {

namespace {

// Adjacent literals join with nothing between them, so each row carries its own \n. The last row
// ends in one too, which lets the help follow directly. Continuation rows are indented by 18
// columns, the width of "usage: zembra-run ", to line up with the first option.
constexpr std::string_view kUsage =
    "usage: zembra-run [--mode name|date|strict|content] [--trash|--dry-run|--link|--reflink]\n"
    "                  [--exclude PATTERN]... [--min-size N] [--max-size N]\n"
    "                  [--format lines|fdupes|json|csv] [--stats]\n"
    "                  { [--del] [--sub] DIR }... [-- { [--del] [--sub] DIR }...]\n";

// Descriptions begin after 18 columns. "  --format FORMAT" takes 17 and just fits with one space,
// while "  --exclude PATTERN" takes 19, so its description starts on the next row. The text
// repeats facts that other code decides, such as the action words "kept" and "left" of the script
// reports; a change there has to be carried over here by hand.
constexpr std::string_view kEnglish =
    "Finds files present more than once across up to 16 directories, reports every pair,\n"
    "and deletes the duplicates that lie in directories given with --del.\n"
    "\n"
    "  --mode name     files with the same name are the same (the default)\n"
    "  --mode date     ... and the same last-write time\n"
    "  --mode strict   ... and the same size and every byte\n"
    "  --mode content  files with the same size and every byte, whatever their names\n"
    "                  (largest first; empty files never pair)\n"
    "  --trash         move the duplicates to the trash instead of deleting them\n"
    "  --dry-run       remove nothing: report the pairs, then each file a real run would\n"
    "                  remove as 「A」を消去します\n"
    "  --dry-run=WAY   the same for the way WAY: delete, trash (「A」をごみ箱へ移します),\n"
    "                  link or reflink\n"
    "  --link          (strict, content) replace each duplicate by a hard link to the\n"
    "                  copy kept\n"
    "  --reflink       (strict, content) let each duplicate share the extents of the\n"
    "                  copy kept\n"
    "  --exclude PATTERN\n"
    "                  leave out the files and directories PATTERN names below each\n"
    "                  DIR: a name (*.tmp, .git), a path below the DIR when it holds\n"
    "                  a / (build/cache, **/cache/**), directories only when it ends\n"
    "                  in / (node_modules/); repeatable. A directory left out is not\n"
    "                  entered, a file left out is neither paired, kept nor removed\n"
    "  --min-size N    leave out files smaller than N bytes (K, M, G: times 1024,\n"
    "                  1024^2, 1024^3)\n"
    "  --max-size N    leave out files larger than N bytes\n"
    "  --format FORMAT what standard output carries: lines, the report (the default);\n"
    "                  fdupes, every group of duplicates a path a line, then an empty\n"
    "                  line (with --dry-run or without --del only); json or csv, a\n"
    "                  record per file of every group: path, size, mtime, device,\n"
    "                  inode and what became of it (kept, removed, trashed, linked,\n"
    "                  shared, would-remove, would-trash, ..., left), with the reason\n"
    "  --stats         print files=N pairs=P deleted=D on standard error at the end\n"
    "  --del           remove the duplicates found in the DIR that follows\n"
    "  --sub           search the subdirectories of the DIR that follows too\n"
    "  --              every later argument but --del and --sub is a DIR, even one\n"
    "                  beginning with -\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Standard output carries the report (--format lines): one line per pair, then one\n"
    "per file removed, each ending in CR LF. A file is removed only once its line (or\n"
    "record) is on record. Files that stay although planned to go (changed since the\n"
    "scan, no longer there, refused by the system) get a line each on standard error.\n"
    "SIGINT, SIGTERM and SIGHUP stop the run after the file in hand.\n"
    "\n"
    "Exit status: 0 a completed run; 1 an I/O error, too little memory or a report that\n"
    "cannot be written (nothing more is removed then); 2 a usage error; 3 a completed run\n"
    "in which some files planned to go stayed; 128+N stopped by signal N.\n";

// Describes the same options as kEnglish in the same order. Only one of the two texts is shown to
// a user, so an option added or changed in one needs the same edit in the other. Option names,
// action words and the keys of --stats stay untranslated because they are what the user types or a
// script reads. The view's size() counts bytes, not characters, so it says nothing about the width
// on screen.
constexpr std::string_view kJapanese =
    "最大 16 個のディレクトリーにまたがって同じファイルが複数あるものを見つけ、\n"
    "その組をすべて報告し、--del を付けたディレクトリーにある重複を消去します。\n"
    "\n"
    "  --mode name     名前が同じファイルを同じとみなします (既定)\n"
    "  --mode date     ... 名前と最終更新日時が同じ\n"
    "  --mode strict   ... 名前とサイズとすべてのバイトが同じ\n"
    "  --mode content  名前にかかわらず、サイズとすべてのバイトが同じ\n"
    "                  (大きいものから。空のファイルは組にしません)\n"
    "  --trash         重複を消去せず、ごみ箱へ移します\n"
    "  --dry-run       何も消しません: 組を報告し、本当の実行なら消すファイルを\n"
    "                  「A」を消去します と書きます\n"
    "  --dry-run=WAY   方法 WAY について同じことをします: delete、trash\n"
    "                  (「A」をごみ箱へ移します)、link か reflink\n"
    "  --link          (strict, content) 重複を、残すコピーへのハードリンクに\n"
    "                  置き換えます\n"
    "  --reflink       (strict, content) 重複に、残すコピーの領域を共有させます\n"
    "  --exclude PATTERN\n"
    "                  各 DIR の下で PATTERN が指すファイルとディレクトリーを除外\n"
    "                  します: 名前 (*.tmp, .git)、/ を含めば DIR からのパス\n"
    "                  (build/cache, **/cache/**)、/ で終わればディレクトリーだけ\n"
    "                  (node_modules/)。何度でも指定できます。除外したディレクトリー\n"
    "                  には入らず、除外したファイルは組にも、残すコピーにも、消去の\n"
    "                  対象にもなりません\n"
    "  --min-size N    N バイトより小さいファイルを除外します (K, M, G: 1024 倍、\n"
    "                  1024^2 倍、1024^3 倍)\n"
    "  --max-size N    N バイトより大きいファイルを除外します\n"
    "  --format FORMAT 標準出力に書くもの: lines は報告 (既定); fdupes は重複の\n"
    "                  グループごとに 1 行 1 パス、グループの後に空行 (--dry-run\n"
    "                  とともにか --del なしのときだけ); json と csv は各グループの\n"
    "                  ファイルごとに 1 件: パス、サイズ、mtime、デバイス、inode と、\n"
    "                  どうなったか (kept, removed, trashed, linked, shared,\n"
    "                  would-remove, would-trash, ..., left) とその理由\n"
    "  --stats         終わりに files=N pairs=P deleted=D を標準エラーに書きます\n"
    "  --del           続く DIR で見つかった重複を消去します\n"
    "  --sub           続く DIR のサブディレクトリーも検索します\n"
    "  --              以降の引数は --del と --sub を除いてすべて DIR です (- で\n"
    "                  始まっても)\n"
    "  --help          この説明を書いて終わります\n"
    "  --version       版を書いて終わります\n"
    "\n"
    "標準出力は報告です (--format lines): 組ごとに 1 行、続いて消したファイル\n"
    "ごとに 1 行で、それぞれ CR LF で終わります。ファイルは、その行 (または記録) が\n"
    "記録されてから消します。消すはずだったのに残ったファイル (走査の後で変わった、\n"
    "なくなった、システムが拒んだ) は、標準エラーに 1 行ずつ書きます。SIGINT、\n"
    "SIGTERM、SIGHUP は、手がけているファイルの後で実行を止めます。\n"
    "\n"
    "終了ステータス: 0 実行が完了; 1 I/O エラー、メモリー不足、書けない報告 (そのとき\n"
    "はそれ以上消しません); 2 使い方の誤り; 3 実行は完了したが、消すはずのファイルが\n"
    "残った; 128+N シグナル N で停止。\n";

} // namespace

std::string_view usageText() {
    return kUsage;
}

// Neither text contains the synopsis, which is the same for both languages; a caller that wants
// the complete help writes usageText() first.
std::string_view helpText(bool japanese) {
    return japanese ? kJapanese : kEnglish;
}

// The first variable with a value decides alone. With LC_ALL unset, LC_MESSAGES empty and
// LANG=ja_JP.UTF-8 the first two are passed over and the answer is true; with LC_ALL=C and the
// same LANG the answer is false, since LANG is not reached.
bool messagesInJapanese() {
    // The order is the precedence POSIX gives these variables for the language of messages, so it
    // must not be rearranged.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The null test has to come first: getenv() returns null for an unset variable, which must
        // not be dereferenced. An empty value counts as unset, as it does for setlocale().
        if (value == nullptr || *value == '\0')
            continue;
        const std::string_view locale = value;
        // Returns whatever the outcome, so a value that is not Japanese ends the search too. The
        // length test guards locale[2]: "ja" alone is accepted before that character is read. In
        // "ja_JP.UTF-8" it is '_', which passes; in "jam" it is 'm', which fails, so a longer
        // language code is not mistaken for Japanese. The comparison is case-sensitive.
        return locale.starts_with("ja") &&
               (locale.size() == 2 ||
                std::string_view("_.@").find(locale[2]) != std::string_view::npos);
    }
    // With none of the three set the default "C" locale applies, so the messages are English.
    return false;
}

} // namespace zembra::tools
