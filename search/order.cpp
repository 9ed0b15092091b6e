#include "order.h"

#include <chrono>
#include <future>
#include <system_error>

namespace zembra {

void orderTable(FileTable& table, const Grouping& grouping, Display& display) {
    std::future<void> sorted;
    try {
        sorted = std::async(std::launch::async, [&] { grouping.order(table); });
    } catch (const std::system_error&) {
        grouping.order(table); // no thread to be had: order here, the display waits
        return;
    }
    while (sorted.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        display.keepAlive();
    sorted.get();
}

} // namespace zembra
