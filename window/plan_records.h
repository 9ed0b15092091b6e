#pragma once

// The plan as the reports for scripts record it (script_report.h), for the plan dialog to save:
// the bytes zembra-run --dry-run=WAY --format csv|json writes for the same files, with the
// files the user unticked recorded kept, reason "unticked".

#include "removal.h"
#include "run.h"
#include "run_options.h"
#include "script_report.h"

#include <span>
#include <string>

namespace zembra::window {

std::string planRecords(tools::ReportFormat format, const FileTable& table,
                        const SearchResult& found, const RemovalPlan& ticked,
                        std::span<const int> unticked, CheckMode mode, RemovalAction way);

} // namespace zembra::window
