/*
 * Turns the outcome of a search and its removals into records for scripts and hands each finished
 * piece of text to the sink given at construction. The entries the plan drops are held in a list
 * sorted by entry; the files that stay are recorded as soon as the groups are known, while a
 * dropped entry waits until it is reported as going or left. The closing step records as left
 * whatever still waits and, for JSON, adds the totals. That list carries each entry's group number
 * and state from one call to the next, so the search result has to be passed in before the
 * removals are.
 */
#include "script_report.h"

#include "duplicate_groups.h"
#include "removal_plan.h"
#include "report_lines.h"
#include "run_names.h"
#include "script_text.h"
#include "skip_reasons.h"
#include "version.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace zembra::tools {

namespace {

using Reason = RemovalSkip::Reason;

// The column order here is the order in which appendCsvRecord writes its 13 fields; change both
// together or the values move under the wrong names.
constexpr std::string_view kCsvHeader = "group,path,size,mtime,mtime_nsec,device,inode,action,"
                                        "reason,errno,kept_copy,stayed_at,message\r\n";

// What became of a dropped file that its way removed, or in a dry run would remove.
std::string_view actionOf(RemovalAction way, bool dryRun) {
    const RemovalWay& row = removalWay(way);
    return dryRun ? row.plannedRecord : row.record;
}

// Seconds since the epoch and the nanoseconds beyond them, rounded down also before 1970.
std::pair<std::int64_t, std::int64_t> secondsAndNanoseconds(std::int64_t ns) {
    // C++ division truncates toward zero, so a time before 1970 leaves a negative rest, which is
    // moved up into 0 to 999,999,999. For -1,500,000,000 ns the division gives -1 and
    // -500,000,000, and the result is -2 s and 500,000,000 ns.
    constexpr std::int64_t kBillion = 1'000'000'000;
    std::int64_t s = ns / kBillion, rest = ns % kBillion;
    if (rest < 0) {
        --s;
        rest += kBillion;
    }
    return {s, rest};
}

} // namespace

// One file of a group and what became of it.
struct FileRecord {
    int group = 0;
    int entry = 0;
    // The views in a record are borrowed, so the text behind them has to live until write()
    // returns.
    std::string_view action;
    std::string_view reason{};   // why it was kept or left; empty for a removal
    int error = 0;               // the system's errno where it refused
    // Entry 0 is a valid index, hence -1 for no copy.
    int keptCopy = -1;           // the copy kept in its place, for a removal
    std::string_view stayedAt{}; // where a file taken back is when it has not its name again
    std::string_view message{};  // why it was left, as standard error says it
};

namespace {

// A record's fields as both formats write them.
struct Fields {
    Fields(const FileTable& table, const FileRecord& r)
        : id(table[r.entry].id), path(table.FullPath(table[r.entry])),
          kept(r.keptCopy >= 0 ? table.FullPath(table[r.keptCopy]) : std::string()) {
        std::tie(seconds, nanoseconds) = secondsAndNanoseconds(id.mtimeNs);
    }
    FileIdentity id;
    std::string path, kept;
    std::int64_t seconds = 0, nanoseconds = 0;
};

// Every row has all 13 fields: one that does not apply stays empty, but its comma is still
// written.
void appendCsvRecord(std::string& s, const FileRecord& r, const Fields& f) {
    s += std::to_string(r.group) + ',';
    appendCsvField(s, f.path);
    // A braced list takes one element type, so the size has to keep the type of the two times;
    // device and inode go through a list of their own.
    for (auto n : {f.id.size, f.seconds, f.nanoseconds})
        s += ',' + std::to_string(n);
    for (auto n : {f.id.dev, f.id.ino})
        s += ',' + std::to_string(n);
    // The action and the reason go in without CSV quoting, and without escaping in JSON too, so
    // these words must hold no comma, quote or line end.
    for (std::string_view word : {r.action, r.reason}) {
        s += ',';
        s += word;
    }
    s += ',';
    if (r.error != 0)
        s += std::to_string(r.error);
    for (std::string_view text : {std::string_view(f.kept), r.stayedAt, r.message}) {
        s += ',';
        appendCsvField(s, text);
    }
    s += "\r\n";
}

// Fields that do not apply to a record are left out.
void appendJsonRecord(std::string& s, const FileRecord& r, const Fields& f) {
    s += "{\"group\":" + std::to_string(r.group) + ",\"path\":";
    appendJsonString(s, f.path);
    s += ",\"size\":" + std::to_string(f.id.size);
    s += ",\"mtime\":" + std::to_string(f.seconds);
    s += ",\"mtime_nsec\":" + std::to_string(f.nanoseconds);
    s += ",\"device\":" + std::to_string(f.id.dev);
    s += ",\"inode\":" + std::to_string(f.id.ino);
    s += ",\"action\":\"";
    s += r.action;
    s += '"';
    if (!r.reason.empty()) {
        s += ",\"reason\":\"";
        s += r.reason;
        s += '"';
    }
    if (r.error != 0)
        s += ",\"errno\":" + std::to_string(r.error);
    if (r.keptCopy >= 0) {
        s += ",\"kept_copy\":";
        appendJsonString(s, f.kept);
    }
    if (!r.stayedAt.empty()) {
        s += ",\"stayed_at\":";
        appendJsonString(s, r.stayedAt);
    }
    if (!r.message.empty()) {
        s += ",\"message\":";
        appendJsonString(s, r.message);
    }
    s += '}';
}

} // namespace

std::optional<ReportFormat> reportFormatNamed(std::string_view name) {
    constexpr std::pair<std::string_view, ReportFormat> kNames[] = {
        {"lines", ReportFormat::Lines},
        {"fdupes", ReportFormat::Fdupes},
        {"json", ReportFormat::Json},
        {"csv", ReportFormat::Csv},
    };
    // The match is exact and case-sensitive: "json" is found, "JSON" gives nothing.
    for (const auto& [n, f] : kNames)
        if (n == name)
            return f;
    return std::nullopt;
}

ScriptReport::ScriptReport(ReportFormat format, RecordSink out, const RunOptions& run)
    : format_(format), out_(std::move(out)), run_(run) {}

void ScriptReport::begin() {
    if (begun_)
        return;
    // Set before the sink is called, so that a sink that throws does not get the header a second
    // time from end().
    begun_ = true;
    if (format_ == ReportFormat::Csv)
        out_(kCsvHeader);
    if (format_ != ReportFormat::Json)
        return;
    std::string head = "{\"program\":\"zembra-run\",\"version\":\"";
    head += kVersion;
    head += "\",\"format\":1,\"mode\":\"";
    head += modeName(run_.mode);
    head += "\",\"removal\":\"";
    head += wayName(run_.removal);
    head += run_.dryRun ? "\",\"dry_run\":true" : "\",\"dry_run\":false";
    // The array is left open here; write() adds the records and end() closes it.
    head += ",\n\"files\":[";
    out_(head);
}

void ScriptReport::found(const FileTable& table, const SearchResult& result, Display& display,
                         std::span<const int> unticked) {
    begin();
    // Counts the pairs as the search gave them, before names of one file are joined in below.
    pairs_ = result.pairs.size();
    for (int entry : result.plan.dropped())
        planned_.push_back({entry, 0});
    // planned() searches by bisection and needs this order. The group stays 0 until the loop below
    // meets the entry; real groups count from 1.
    std::sort(planned_.begin(), planned_.end(),
              [](const Planned& a, const Planned& b) { return a.entry < b.entry; });
    // The groups the plan goes by: in the modes that compare contents, with every name of a
    // file in them.
    const auto joined = withNamesOfOneFile(table, result.pairs, comparisonMode(run_.mode), display);
    forEachGroup(
        joined ? *joined : result.pairs, display, [](std::span<const int>) { return true; },
        [&](std::span<const int> group) {
            ++groups_;
            // Registrations that overlap reach one path twice, as two entries: a script is
            // told each path once, and none as kept that the run removes.
            std::unordered_set<std::string> told, going;
            // Needs its own pass, since a staying entry can come before the dropped one with the
            // same path. If entry 4 stays and entry 9 is dropped, both /a/x, the path is in
            // `going` by the time entry 4 is looked at, and entry 4 gets no record.
            for (int entry : group)
                if (format_ != ReportFormat::Fdupes && planned(entry) != nullptr)
                    going.insert(table.FullPath(table[entry]));
            for (int entry : group) {
                // fdupes lists whole groups, so there a dropped entry is treated like any other
                // and its path is printed.
                Planned* p = format_ == ReportFormat::Fdupes ? nullptr : planned(entry);
                if (p != nullptr) {
                    p->group = groups_;
                    continue;
                }
                const std::string path = table.FullPath(table[entry]);
                if (going.contains(path) || !told.insert(path).second)
                    continue;
                if (format_ == ReportFormat::Fdupes) {
                    scratch_.clear();
                    appendEntryPath(scratch_, table, table[entry]);
                    scratch_ += '\n';
                    out_(scratch_);
                } else {
                    // A marked entry stays only as the copy of its group that must stay, or
                    // by the user's choice.
                    const bool chosen = std::binary_search(unticked.begin(), unticked.end(), entry);
                    // The user's choice is tested first: an entry that is both unticked and marked
                    // reads "unticked", not "last-copy".
                    write(table, {.group = groups_,
                                  .entry = entry,
                                  .action = "kept",
                                  .reason = chosen                 ? "unticked"
                                            : table[entry].DelMark ? "last-copy"
                                                                   : "not-marked"});
                }
            }
            if (format_ == ReportFormat::Fdupes)
                out_("\n");
        });
}

void ScriptReport::removing(const FileTable& table, const RemovalStep& step) {
    Planned* p = planned(step.drop);
    if (p == nullptr)
        return;
    // Counted as removed by end() unless left() is called for the same entry later.
    p->state = Planned::State::Going;
    write(table, {.group = p->group,
                  .entry = step.drop,
                  .action = actionOf(step.way, run_.dryRun),
                  .keptCopy = step.keep});
}

void ScriptReport::left(const FileTable& table, int entry, const RemovalSkip& why,
                        std::string_view message) {
    Planned* p = planned(entry);
    if (p == nullptr)
        return;
    // Overwrites Going when a removal is taken back, so the totals count the entry once, as left,
    // although it has two records.
    p->state = Planned::State::Left;
    write(table, {.group = p->group,
                  .entry = entry,
                  .action = "left",
                  .reason = skipReasonName(why.reason),
                  .error = why.error,
                  .stayedAt = why.stayedAt,
                  .message = message});
}

void ScriptReport::end(const FileTable& table, Ending how, std::string_view error) {
    // A run can end before found() was called; the header has to be out first, or the JSON tail
    // would close an object never opened.
    begin();
    // The pass leaves a group whose kept copy the plan cannot vouch for, untold.
    const std::string_view unreached = how == Ending::Stopped ? "stopped"
                                       : how == Ending::Error ? "error"
                                                              : "no-kept-copy";
    std::size_t going = 0, left = 0;
    for (Planned& p : planned_) {
        if (p.state == Planned::State::Waiting) {
            p.state = Planned::State::Left;
            write(table,
                  {.group = p.group, .entry = p.entry, .action = "left", .reason = unreached});
        }
        // Runs after the change above, so an entry just recorded as left counts as left, and the
        // two totals add up to the number of planned entries. In a dry run "removed" counts those
        // that would go.
        ++(p.state == Planned::State::Going ? going : left);
    }
    if (format_ != ReportFormat::Json)
        return;
    std::string tail = "\n],\n\"scanned\":" + std::to_string(table.FileCount());
    tail += ",\"pairs\":" + std::to_string(pairs_);
    tail += ",\"groups\":" + std::to_string(groups_);
    tail += ",\"removed\":" + std::to_string(going);
    tail += ",\"left\":" + std::to_string(left);
    tail += ",\"complete\":";
    tail += how == Ending::Completed ? "true" : "false";
    if (how == Ending::Stopped)
        tail += ",\"stopped\":true";
    if (how == Ending::Error) {
        tail += ",\"error\":";
        appendJsonString(tail, error);
    }
    tail += "}\n";
    out_(tail);
}

ScriptReport::Planned* ScriptReport::planned(int entry) {
    // Gives null for an entry the plan does not drop. The pointer leads into planned_, so it holds
    // only while nothing is added to that vector.
    const auto at = std::lower_bound(planned_.begin(), planned_.end(), entry,
                                     [](const Planned& p, int e) { return p.entry < e; });
    return at != planned_.end() && at->entry == entry ? &*at : nullptr;
}

void ScriptReport::write(const FileTable& table, const FileRecord& r) {
    if (format_ == ReportFormat::Fdupes)
        return;
    const Fields fields(table, r);
    // The buffer is reused for each record, so a sink must copy what it wants to keep after it
    // returns.
    scratch_.clear();
    if (format_ == ReportFormat::Csv) {
        // Whatever is not CSV here is written as JSON; zembra_run.cpp creates no ScriptReport for
        // the lines format.
        appendCsvRecord(scratch_, r, fields);
    } else {
        // The separator goes before a record, not after it, so the last one has no trailing comma
        // and an empty list is still valid JSON.
        scratch_ += firstRecord_ ? "\n" : ",\n";
        firstRecord_ = false;
        appendJsonRecord(scratch_, r, fields);
    }
    out_(scratch_);
}

} // namespace zembra::tools
