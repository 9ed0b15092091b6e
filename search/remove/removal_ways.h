#pragma once

// The ways of removing a file, one row each: everything that tells one from another. A new
// way is an enumerator of RemovalAction, its step (removal_steps.h) and a row here; the
// removal pass, the report's lines, the dry run, zembra-run's options and the reports for
// scripts read the rest from its row. What the window calls a way is the window's own
// (window/removal_way_texts.*).

#include "file_table.h"
#include "removal.h"
#include "removal_steps.h"
#include "report_lines.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zembra {

// What a step works with: the dropped file and the kept copy, both held open and checked, the
// dropped file's full path, the run's own changes, and the trash, for the way that needs one.
struct StepFiles {
    HeldFile& victim;
    HeldFile& kept;
    std::string_view path;
    OwnChanges& own;
    fs::Trash* trash;
    // The first temporary name to try: those below it may be taken by removals that wait for
    // their lines to reach the disk.
    int firstTemporaryName = 0;
};

struct RemovalWay {
    RemovalAction action;
    // On zembra-run's command line: --dry-run=NAME, and `option` where the way is not the
    // default.
    std::string_view name;
    std::string_view option;
    // What became of the file in the reports for scripts, done and in a dry run.
    std::string_view record;
    std::string_view plannedRecord;
    // The kept copy must be known equal byte for byte (links, shared extents): only the
    // modes that compare contents offer the way.
    bool needsComparedContents;
    bool needsTrash;
    // The report's line once the step is final, and a dry run's line for it.
    LineWords done;
    LineWords planned;
    // Takes the step that can still be taken back until its line is on record.
    Step (*take)(StepFiles& files);
    // What the step asks of the two files before it touches either, or nullptr: asked by the
    // dry run too, so that it lists no step the real run would refuse on its own account.
    std::optional<RemovalSkip> (*askFirst)(StepFiles& files) = nullptr;
};

// Every way, in the order of RemovalAction.
std::span<const RemovalWay> removalWays();
const RemovalWay& removalWay(RemovalAction action);
// The way named `name` (delete, trash, link, reflink), or nullptr.
const RemovalWay* removalWayNamed(std::string_view name);

// The line of a step carried out: 「A」を消去しました, 「A」を「B」へのリンクにしました, ...
std::string stepLine(const FileTable& table, const RemovalStep& step);
// What a dry run says of a step: the step's line in the future tense, 「A」を消去します, ...
std::string plannedStepLine(const FileTable& table, const RemovalStep& step);

} // namespace zembra
