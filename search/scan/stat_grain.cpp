#include "stat_grain.h"

#include "fs.h"

#include <algorithm>

namespace zembra {

namespace {
constexpr std::int64_t kSecond = 1'000'000'000;
} // namespace

std::int64_t timestampGrainNs(std::int64_t ctimeNs) {
    const std::int64_t fraction = (ctimeNs % kSecond + kSecond) % kSecond;
    if (fraction == 0)
        return 2 * kSecond;
    std::int64_t grain = 1;
    while (fraction % (grain * 10) == 0)
        grain *= 10;
    static const std::int64_t tick = fs::coarseClockTickNs();
    return std::max(grain, tick);
}

bool statProvesNothing(std::int64_t ctimeNs, std::int64_t observedNs) {
    // Most files changed long before the scan: no grain to work out for them.
    if (ctimeNs <= observedNs - 2 * kSecond)
        return false;
    return ctimeNs > observedNs - timestampGrainNs(ctimeNs);
}

} // namespace zembra
