#include "order.h"

#include "stop.h"

#include <chrono>
#include <future>
#include <system_error>

namespace zembra {

namespace {

void orderOnAThreadOfItsOwn(FileTable& table, const Grouping& grouping, Display& display) {
    std::future<void> sorted;
    try {
        sorted = std::async(std::launch::async, [&] { grouping.order(table, display); });
    } catch (const std::system_error&) {
        grouping.order(table, display); // no thread to be had: order here, the display waits
        return;
    }
    while (sorted.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        display.keepAlive();
    sorted.get();
}

} // namespace

void orderTable(FileTable& table, const Grouping& grouping, Display& display) {
    try {
        orderOnAThreadOfItsOwn(table, grouping, display);
    } catch (const RunStopped&) {
        // In no order any more: nobody may read it as ordered.
        table.clear([&display] { display.keepAlive(); });
        throw;
    }
}

} // namespace zembra
