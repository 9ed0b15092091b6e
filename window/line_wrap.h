#pragma once

// How the result pane cuts a line into rows, as a word-wrapping text pane in a fixed-pitch
// font does: every character takes whole cells (a half-width one one cell, a full-width one
// two), a row holds as many cells as fit across the pane, and a row ends after the last
// space that fits, the spaces staying at its end; a word that does not fit on a row of its
// own, or a row without a space, is cut before the first character that does not fit. A
// full-width character is never cut in two.

#include <QFontMetricsF>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class QFont;

namespace zembra::window {

// The cells each character takes in one font. They come from Unicode's East Asian Width
// (east_asian_width.h), never from the advance of whatever face draws a character: a fallback
// face would make the layout depend on the fonts a machine happens to have. The font decides
// one thing, once: whether its ambiguous characters are wide.
class CellWidths {
  public:
    explicit CellWidths(const QFont& font);

    // 0 for a mark that joins the character before it, 1 for a half-width character, 2 for
    // a full-width one. Control characters take the cells of the replacement character
    // that stands for them on the screen: one.
    int cells(char32_t c) { return info(c) & kCellsMask; }
    // Whether the font draws `c` exactly across its cells, so that it can be drawn in one run
    // with its neighbours; any other is drawn on its own, fitted into its cells.
    bool exact(char32_t c) { return (info(c) & kExact) != 0; }
    qreal cellWidth() const { return cell_; }
    // Whether every printable ASCII character takes one cell.
    bool asciiSingle() const { return asciiSingle_; }
    // Whether the ambiguous class takes two cells in this font.
    bool ambiguousWide() const { return ambiguousWide_; }

  private:
    static constexpr std::uint8_t kCellsMask = 3;
    static constexpr std::uint8_t kExact = 4;
    static constexpr std::uint8_t kKnown = 8;

    std::uint8_t info(char32_t c) {
        if (c < bmp_.size() && bmp_[c] != 0)
            return bmp_[c];
        return measure(c);
    }
    std::uint8_t measure(char32_t c);
    // How wide the font draws `c`, in pixels.
    qreal advance(char32_t c) const;

    QFontMetricsF metrics_;
    qreal cell_;
    bool ambiguousWide_ = false;
    bool asciiSingle_ = true;
    std::array<std::uint8_t, 0x10000> bmp_{};
    std::unordered_map<char32_t, std::uint8_t> beyond_;
};

// What the screen shows for `c`: a control character shows as the replacement character.
char32_t shownCharacter(char32_t c);

// Takes the characters of one line in order and says where the rows after the first begin.
class RowBreaker {
  public:
    explicit RowBreaker(int columns) : columns_(columns) {}

    // The character at `pos` takes `cells` cells. Returns the position at which a new row
    // begins because of it, the character's own or an earlier one, or -1.
    qsizetype take(qsizetype pos, int cells, bool space);
    // The same for `n` characters of one cell each, none a space, from `pos` on; returns how
    // many rows they begin.
    int takeRun(qsizetype pos, qsizetype n);

  private:
    int columns_;
    int used_ = 0; // cells of the current row, its hanging spaces included
    qsizetype rowStart_ = 0;
    qsizetype wordStart_ = -1; // where the word after the row's last spaces begins
    int usedBeforeWord_ = 0;
    bool afterSpace_ = false;
};

// The number of rows of a report line given as UTF-8 bytes, as the screen decodes them.
int rowCount(std::string_view line, int columns, CellWidths& widths);

// Where each row of a decoded line begins, in UTF-16 units; the first row begins at 0.
std::vector<qsizetype> rowStarts(QStringView line, int columns, CellWidths& widths);

// The character at `i` of a decoded line and its length in UTF-16 units; a lone surrogate
// is the replacement character.
char32_t characterAt(QStringView line, qsizetype i, int& units);

} // namespace zembra::window
