/*
 * Measures how many cells a font's characters take and cuts lines into rows by those counts.
 * CellWidths settles what depends on the font as a whole once, when it is built, and then keeps
 * one byte of flags for each BMP character it has measured. RowBreaker holds the state of the row
 * being filled, so it needs one line's characters in ascending position and a new breaker for each
 * line. rowCount and rowStarts both drive it, and their results must agree.
 */
#include "line_wrap.h"

#include "east_asian_width.h"
#include "utf8.h"

#include <QFont>

#include <cmath>

namespace zembra::window {

namespace {

// Ambiguous characters that a Japanese face draws wide and a Western one narrow: signs, Greek,
// Cyrillic, arrows, box drawing, shapes. Those the font has itself decide by their majority.
constexpr char32_t kAmbiguousSamples[] = {0x00A7, 0x00B1, 0x00D7, 0x00F7, 0x0391, 0x03B1,
                                          0x0416, 0x0436, 0x2192, 0x2500, 0x25A0, 0x25CB};

bool drawsAmbiguousWide(const QFontMetricsF& metrics, qreal cell) {
    int wide = 0;
    int had = 0;
    for (const char32_t c : kAmbiguousSamples) {
        if (!metrics.inFontUcs4(c))
            continue;
        ++had;
        if (metrics.horizontalAdvance(QString::fromUcs4(&c, 1)) > 1.5 * cell)
            ++wide;
    }
    // A tie counts as narrow, 3 wide of 6 giving 6 > 6, and so does a font that has none of the
    // samples.
    return 2 * wide > had;
}

} // namespace

CellWidths::CellWidths(const QFont& font)
    : metrics_(font), cell_(metrics_.horizontalAdvance(QLatin1Char('0'))) {
    if (cell_ <= 0)
        cell_ = 1;
    // Must come before the first cells() call: measure() uses this flag and its answers are kept,
    // so a later change would not reach them.
    ambiguousWide_ = drawsAmbiguousWide(metrics_, cell_);
    for (char32_t c = 0x21; c < 0x7F; ++c)
        asciiSingle_ = asciiSingle_ && cells(c) == 1;
}

qreal CellWidths::advance(char32_t c) const {
    const char32_t shown = shownCharacter(c);
    return metrics_.horizontalAdvance(QString::fromUcs4(&shown, 1));
}

std::uint8_t CellWidths::measure(char32_t c) {
    const char32_t shown = shownCharacter(c);
    // kKnown keeps the stored byte nonzero even for a mark of 0 cells, since info() takes 0 as not
    // yet measured.
    std::uint8_t info = kKnown;
    const QChar::Category category = QChar::category(shown);
    // A mark takes no cells of its own: it is drawn with the character before it.
    if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing) {
        const int cells = cellsByWidth(shown, ambiguousWide_);
        info |= static_cast<std::uint8_t>(cells);
        if (std::abs(advance(c) - cells * cell_) < 0.01)
            info |= kExact;
    }
    if (c < bmp_.size())
        bmp_[c] = info;
    else
        beyond_[c] = info;
    return info;
}

char32_t shownCharacter(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
    return control ? char32_t{0xFFFD} : c;
}

// With 5 columns and "ab cde", the space brings used_ to 3 and c, at position 3, starts a word. At
// e the row is full; the word has 2 cells and e makes 3, so the result is 3, not e's own 5, and
// used_ carries on from the 2 cells moved along.
qsizetype RowBreaker::take(qsizetype pos, int cells, bool space) {
    if (space) {
        // Spaces hang at the end of a row, however far past its edge.
        used_ += cells;
        afterSpace_ = true;
        return -1;
    }
    if (afterSpace_) {
        wordStart_ = pos;
        usedBeforeWord_ = used_;
        afterSpace_ = false;
    }
    // A mark stays with its character even on a full row, and the line's first character is placed
    // even when it is wider than the pane.
    if (cells == 0 || used_ + cells <= columns_ || pos == rowStart_) {
        used_ += cells;
        return -1;
    }
    // False once the word already starts the row, so a word longer than a row is cut at pos. With
    // 3 columns, a space, "ab" and a full-width character, 2 + 2 cells exceed 3, and the cut falls
    // before that character.
    if (wordStart_ > rowStart_ && used_ - usedBeforeWord_ + cells <= columns_) {
        rowStart_ = wordStart_; // the word goes to the next row whole
        used_ -= usedBeforeWord_;
    } else {
        rowStart_ = pos;
        used_ = 0;
    }
    used_ += cells;
    return rowStart_;
}

int RowBreaker::takeRun(qsizetype pos, qsizetype n) {
    // The first character goes through take() so that a space before the run is turned into a word
    // start. With 5 columns, 12 characters at the start of a line fill 5, 5 and 2, and the result
    // is 2.
    int rows = take(pos, 1, false) >= 0 ? 1 : 0;
    for (++pos, --n; n > 0; ++pos, --n) {
        // As many as fit go at once; the one after them breaks the row.
        const qsizetype room = std::min<qsizetype>(columns_ - used_, n);
        if (room > 0) {
            used_ += static_cast<int>(room);
            pos += room;
            n -= room;
            if (n == 0)
                break;
        }
        if (take(pos, 1, false) >= 0)
            ++rows;
    }
    return rows;
}

namespace {

bool isPrintableAsciiWord(char c) {
    return c > 0x20 && c < 0x7F;
}

} // namespace

int rowCount(std::string_view line, int columns, CellWidths& widths) {
    RowBreaker breaker(columns);
    int rows = 1;
    qsizetype pos = 0;
    for (std::size_t i = 0; i < line.size();) {
        if (widths.asciiSingle() && isPrintableAsciiWord(line[i])) {
            std::size_t end = i + 1;
            while (end < line.size() && isPrintableAsciiWord(line[end]))
                ++end;
            const auto n = static_cast<qsizetype>(end - i);
            rows += breaker.takeRun(pos, n);
            pos += n;
            i = end;
            continue;
        }
        char32_t c = static_cast<unsigned char>(line[i]);
        int length = 1;
        if (c >= 0x80) {
            length = utf8SequenceAt(line, i, c);
            // Starts over with the whole line and drops the rows counted so far.
            if (length == 0) // the screen shows what Qt makes of it
                return static_cast<int>(
                    rowStarts(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())),
                              columns, widths)
                        .size());
        }
        if (breaker.take(pos, widths.cells(c), c == U' ') >= 0)
            ++rows;
        pos += c > 0xFFFF ? 2 : 1;
        i += static_cast<std::size_t>(length);
    }
    return rows;
}

std::vector<qsizetype> rowStarts(QStringView line, int columns, CellWidths& widths) {
    std::vector<qsizetype> starts{0};
    RowBreaker breaker(columns);
    for (qsizetype i = 0; i < line.size();) {
        int units = 1;
        const char32_t c = characterAt(line, i, units);
        const qsizetype at = breaker.take(i, widths.cells(c), c == U' ');
        if (at >= 0)
            starts.push_back(at);
        i += units;
    }
    return starts;
}

char32_t characterAt(QStringView line, qsizetype i, int& units) {
    const QChar c = line[i];
    if (c.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, line[i + 1]);
    }
    units = 1;
    return c.isSurrogate() ? char32_t{0xFFFD} : c.unicode();
}

} // namespace zembra::window
