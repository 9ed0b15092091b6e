#pragma once

// Tables with one row per enumerator, each row at its enumerator's index: a row left out
// does not build (rowsInEnumeratorOrder in a static_assert), and an enumerator past the
// table's end stops the program at its lookup rather than borrow another's row.

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace zembra {

// Whether every row holds, in member `key`, the enumerator of its own index. A row that an
// array of the enumerators' count leaves out is value-initialized, so it holds the first
// enumerator at a later index and fails this.
template <auto Key, class Row, std::size_t N>
constexpr bool rowsInEnumeratorOrder(const std::array<Row, N>& rows) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].*Key) != i)
            return false;
    return true;
}

template <class Row, std::size_t N, class Enum>
const Row& rowOf(const std::array<Row, N>& rows, Enum value, const char* table) {
    const auto i = static_cast<std::size_t>(value);
    if (i >= N) {
        std::fprintf(stderr, "zembra: %s has no row for value %zu\n", table, i);
        std::abort();
    }
    return rows[i];
}

} // namespace zembra
