/*
 * Shows a growing report, wrapped to the pane's width and measured in character cells, with a
 * caret, a selection and copying. The scroll bar counts rows, so its value is the row at the top;
 * text_ turns row numbers into lines and back, and a line is decoded and split into rows again
 * when it is drawn or a place in it is sought. Appended lines wait for flush(), which brings them
 * into the scroll range and into view. The selection is what lies between anchor_ and caret_.pos,
 * in either order; keys and mouse move these two, and painting and copying read them.
 */
#include "report_pane.h"

#include "decoded_text.h"
#include "line_wrap.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace zembra::window {

namespace {

// The space between the frame and the text.
constexpr int kMargin = 2;
// A tick scrolls by one row, so a pointer resting beyond the edge scrolls about 20 rows a second.
constexpr int kDragScrollMs = 50;

// Marks count as word characters so that a letter written with a separate combining accent does
// not break the word in two.
bool isWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// A text-control item of Qt's own, in Qt's words (and so in Qt's Japanese), with its key.
QString standardItemText(const char* text, QKeySequence::StandardKey key) {
    // The context and the source text have to match Qt's own exactly; translate() hands back the
    // English text where it finds no translation.
    QString item = QCoreApplication::translate("QWidgetTextControl", text);
    // The key follows a tab, which a menu shows in its shortcut column. It is text alone: the
    // action gets no shortcut, and keyPressEvent() handles the key itself.
    if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) &&
        QGuiApplication::styleHints()->showShortcutsInContextMenus())
        item += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    return item;
}

} // namespace

ReportPane::ReportPane(QWidget* parent)
    : QAbstractScrollArea(parent), widths_(std::make_unique<CellWidths>(font())) {
    // With the bar permanently there, its width is already taken off maximumViewportSize(), so the
    // wrapping width does not jump when the report outgrows the pane.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    updateScrollRange();
}

ReportPane::~ReportPane() = default;

// --- the report ------------------------------------------------------------------------------

void ReportPane::appendReportLine(std::string_view line) {
    // A run starts while the pane may still wait to be shown at its new size.
    if (text_.lineCount() == 1)
        relayout();
    // The rows are counted at the current columns_, so a later change of width has to go through
    // relayout(), which counts them all again.
    text_.append(line, window::rowCount(line, columns_, *widths_));
    ++pendingLines_;
}

void ReportPane::flush() {
    // Without new lines nothing moves, so the user's selection and scroll position survive an idle
    // flush. With new lines the selection is dropped and the view jumps to the end.
    if (pendingLines_ == 0)
        return;
    pendingLines_ = 0;
    // The range has to grow first, since setValue() below is held to the bar's current maximum.
    updateScrollRange();
    caret_ = {endOfText(), false};
    anchor_ = caret_.pos;
    goalCells_ = -1;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void ReportPane::clearReport() {
    text_.clear();
    pendingLines_ = 0;
    // Old places would point past the emptied text, and painting looks up both the caret and the
    // anchor.
    caret_ = {};
    anchor_ = {};
    goalCells_ = -1;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

QString ReportPane::lineText(std::int64_t line) const {
    return decodedText(text_.line(line));
}

QStringList ReportPane::rowsOf(std::int64_t line) const {
    const LaidLine laid = laidOut(line);
    QStringList rows;
    for (std::size_t r = 0; r < laid.starts.size(); ++r)
        rows.append(laid.text.mid(laid.starts[r], laid.rowEnd(r) - laid.starts[r]));
    return rows;
}

std::int64_t ReportPane::topRow() const {
    return verticalScrollBar()->value();
}

// The half row aims at the middle of the row, so that caretAt() finds the same row again. With a
// row height of 20, the row two below the top gives y = 2 + 2.5 * 20 = 52, and (52 - 2) / 20
// rounds down to 2.
QPointF ReportPane::pointAt(std::int64_t row, qreal cells) const {
    return {kMargin + cells * widths_->cellWidth(),
            kMargin + (static_cast<double>(row - topRow()) + 0.5) * lineHeight()};
}

// Column 0 is the end because the last line is the empty one after the final line end; a last line
// with text in it would need its length here.
TextPos ReportPane::endOfText() const {
    return {text_.lineCount() - 1, 0};
}

// --- layout ----------------------------------------------------------------------------------

ReportPane::LaidLine ReportPane::laidOut(std::int64_t line) const {
    LaidLine laid;
    laid.text = lineText(line);
    // The starts index the decoded text in UTF-16 units, as the columns of a TextPos do. Their
    // number has to agree with the rowCount() that text_ was given for this line, or a row found
    // through text_ would index past them.
    laid.starts = rowStarts(laid.text, columns_, *widths_);
    return laid;
}

int ReportPane::lineHeight() const {
    // At least 1, because other methods divide by it.
    return std::max(1, fontMetrics().height());
}

// The viewport's size from the pane's own, which is known before the pane is first shown.
int ReportPane::visibleRows() const {
    // A row cut off by the bottom edge is not counted: a height of 105 with rows of 20 gives 103 /
    // 20 = 5. The minimum of 1 keeps page moves and ensureCaretVisible() working in a tiny pane.
    return std::max(1, (maximumViewportSize().height() - kMargin) / lineHeight());
}

// The end of the character at `i` and the marks that join it, before `end`.
qsizetype ReportPane::clusterEnd(QStringView text, qsizetype i, qsizetype end) const {
    // The first character is stepped over whatever its width, so a loop that advances by
    // clusterEnd() makes progress even on a mark with no cells that stands alone.
    int units = 1;
    characterAt(text, i, units);
    for (i += units; i < end && widths_->cells(characterAt(text, i, units)) == 0;)
        i += units;
    return i;
}

int ReportPane::cellsBetween(QStringView text, qsizetype from, qsizetype to) const {
    int cells = 0;
    for (qsizetype i = from; i < to;) {
        int units = 1;
        cells += widths_->cells(characterAt(text, i, units));
        i += units;
    }
    return cells;
}

void ReportPane::relayout() {
    // The margin is taken off on both sides: a width of 804 with cells of 10 gives (804 - 4) / 10
    // = 80 columns.
    const int columns = std::max(
        1, static_cast<int>((maximumViewportSize().width() - 2 * kMargin) / widths_->cellWidth()));
    if (columns == columns_)
        return;
    // The line at the top stays at the top, or the end stays in view.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    // Taken before the new layout, while the bar's value still counts rows of the old one.
    const auto [topLine, topInLine] = text_.lineAtRow(topRow());
    columns_ = columns;
    text_.relayout(
        [this](std::string_view line) { return window::rowCount(line, columns_, *widths_); });
    updateScrollRange();
    // The line at the top may now have fewer rows. If its third row was at the top (topInLine 2)
    // and it now takes two rows, the smaller value picks its second row instead of running on into
    // the next line.
    const std::int64_t top =
        atEnd ? verticalScrollBar()->maximum()
              : std::min(text_.firstRow(topLine) + topInLine, text_.firstRow(topLine + 1) - 1);
    verticalScrollBar()->setValue(static_cast<int>(top));
    viewport()->update();
}

void ReportPane::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int rows = visibleRows();
    // The maximum is the top row at which the last row is just in view: 100 rows with 30 visible
    // give 0 to 70. A report that fits gives 0 and cannot be scrolled.
    bar->setRange(0, static_cast<int>(std::max<std::int64_t>(0, text_.rowCount() - rows)));
    bar->setPageStep(rows);
}

void ReportPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // This cannot stand in for the call above: when only the height changes the columns stay equal
    // and relayout() returns early, yet the page and the range are different.
    updateScrollRange();
    relayout();
}

void ReportPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The new widths have to be in place before relayout(), which takes both the column count
        // and the wrapping from them.
        widths_ = std::make_unique<CellWidths>(font());
        columns_ = 0; // whatever the width, every line is laid out again
        relayout();
        updateScrollRange();
    }
}

void ReportPane::scrollContentsBy(int, int) {
    // The bar moves in rows, not pixels, so the distances passed in are no use for shifting the
    // picture; the whole viewport is drawn again.
    viewport()->update();
}

// --- drawing ---------------------------------------------------------------------------------

void ReportPane::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    // One row more than fits, for the row that the bottom edge cuts off.
    const std::int64_t last = std::min(text_.rowCount(), topRow() + visibleRows() + 1);
    auto [line, r] = text_.lineAtRow(topRow());
    LaidLine laid = laidOut(line);
    for (std::int64_t row = topRow(); row < last; ++row, ++r) {
        // Past the line's last row the next line is laid out, so a line with many rows on screen
        // is laid out once per painting, not once per row.
        if (static_cast<std::size_t>(r) >= laid.starts.size()) {
            laid = laidOut(++line);
            r = 0;
        }
        drawRow(painter, laid, line, static_cast<std::size_t>(r),
                kMargin + static_cast<int>(row - topRow()) * lineHeight());
    }
    if (hasFocus()) {
        // A caret scrolled out of view gets a y outside the viewport, where the line leaves no
        // trace.
        const auto [row, cells] = placeOf(caret_);
        const qreal x = kMargin + cells * widths_->cellWidth();
        const int y = kMargin + static_cast<int>(row - topRow()) * lineHeight();
        painter.setPen(palette().color(QPalette::Text));
        painter.drawLine(QPointF(x, y), QPointF(x, y + lineHeight() - 1));
    }
}

void ReportPane::drawRow(QPainter& painter, const LaidLine& laid, std::int64_t line, std::size_t r,
                         int y) const {
    const qsizetype start = laid.starts[r];
    const qsizetype end = laid.rowEnd(r);
    const int baseline = y + fontMetrics().ascent();
    painter.setPen(palette().color(QPalette::Text));
    drawText(painter, laid.text, start, end, kMargin, baseline);

    // The selected part again, highlighted, over what was drawn.
    const TextPos from = std::min(anchor_, caret_.pos);
    const TextPos to = std::max(anchor_, caret_.pos);
    const qsizetype a = from.line < line ? start : from.line == line ? from.col : end;
    const qsizetype b = to.line > line ? end : to.line == line ? to.col : start;
    const qsizetype selStart = std::clamp(a, start, end);
    const qsizetype selEnd = std::clamp(b, start, end);
    if (selStart >= selEnd)
        return;
    const qreal cell = widths_->cellWidth();
    const qreal left = kMargin + cellsBetween(laid.text, start, selStart) * cell;
    const qreal right = left + cellsBetween(laid.text, selStart, selEnd) * cell;
    const QRectF band(left, y, right - left, lineHeight());
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter.save();
    // The whole row is drawn again under this clip, not just the selected characters, so that the
    // runs are the same and the glyphs fall exactly where they did the first time.
    painter.setClipRect(band);
    painter.fillRect(band, palette().color(group, QPalette::Highlight));
    painter.setPen(palette().color(group, QPalette::HighlightedText));
    drawText(painter, laid.text, start, end, kMargin, baseline);
    painter.restore();
}

// Draws characters that the font draws across exactly their cells in runs; any other, with
// the marks that join it, on its own at its cell.
void ReportPane::drawText(QPainter& painter, QStringView text, qsizetype from, qsizetype to,
                          qreal x, int baseline) const {
    const qreal cell = widths_->cellWidth();
    QString run;
    // Where the collected run begins; x itself moves on with each character while the run is still
    // growing.
    qreal runX = x;
    const auto flushRun = [&] {
        if (!run.isEmpty())
            painter.drawText(QPointF(runX, baseline), run);
        run.clear();
    };
    for (qsizetype i = from; i < to;) {
        int units = 1;
        const char32_t c = characterAt(text, i, units);
        const qsizetype next = clusterEnd(text, i, to);
        const int cells = widths_->cells(c);
        // The comparison with next tells that no mark joins the character. An underscore with a
        // mark goes to the last branch, to be drawn together with it.
        if (c == U'_' && next == i + units) {
            flushRun();
            drawUnderscore(painter, x, cells * cell, baseline);
        } else if (widths_->exact(c) && next == i + units) {
            if (run.isEmpty())
                runX = x;
            run.append(text.mid(i, units));
        } else {
            flushRun();
            QString alone = text.mid(i, next - i).toString();
            // A character that shownCharacter() would change is drawn as U+FFFD, and its marks go
            // with it. This affects the drawing alone: copying takes the decoded text.
            if (shownCharacter(c) != c)
                alone = QString(QChar::ReplacementCharacter);
            drawFitted(painter, alone, x, cells * cell, baseline);
        }
        // The step is the counted cells, not the width drawn, which keeps the text in line with
        // placeOf() and caretInRow().
        x += cells * cell;
        i = next;
    }
    flushRun();
}

// A character wider than its cells (a fallback face's replacement character) is drawn narrowed
// into them, not across its neighbour.
void ReportPane::drawFitted(QPainter& painter, const QString& text, qreal x, qreal width,
                            int baseline) const {
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(text);
    // A character with no cells, such as a mark standing alone, is drawn at its natural width, as
    // scaling it to 0 would make it vanish.
    if (width <= 0 || advance <= width) {
        painter.drawText(QPointF(x, baseline), text);
        return;
    }
    painter.save();
    painter.translate(x, baseline);
    // Scaling after the translation narrows towards the character's left edge: an advance of 24 in
    // a width of 16 is scaled by 2/3, and the height stays.
    painter.scale(width / advance, 1);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

// The Japanese faces draw the underscore as a stroke thinner than a pixel, faint on a
// selection's colour and gone once hinted: it is drawn as the font's underline instead, a whole
// pixel high at least and within the row.
void ReportPane::drawUnderscore(QPainter& painter, qreal x, qreal width, int baseline) const {
    const QFontMetrics metrics = fontMetrics();
    const int thickness = std::max(1, metrics.lineWidth());
    // The second value keeps the bar's lower edge within the descent. With the baseline at 20,
    // underline position 3, descent 4 and thickness 2, the smaller of 23 and 22 puts the bar at 22
    // to 24.
    const int top =
        std::min(baseline + metrics.underlinePos(), baseline + metrics.descent() - thickness);
    // The pen's colour is used so that the highlighted drawing of a selection colours the
    // underscore like the text around it.
    painter.fillRect(QRectF(x, top, width, thickness), painter.pen().color());
}

// --- places ----------------------------------------------------------------------------------

std::pair<std::int64_t, int> ReportPane::placeOf(const Caret& caret) const {
    const LaidLine laid = laidOut(caret.pos.line);
    // The row is the last one that starts at or before the column: with starts 0, 80 and 160,
    // column 80 finds 160 as the first start beyond it, and one back is row 1.
    auto r = static_cast<std::size_t>(
        std::upper_bound(laid.starts.begin(), laid.starts.end(), caret.pos.col) -
        laid.starts.begin() - 1);
    // A column at a wrap is both the end of one row and the start of the next. With atRowEnd,
    // column 80 goes back to row 0, and the cells are then counted from 0 to 80 instead of being
    // 0.
    if (caret.atRowEnd && r > 0 && laid.starts[r] == caret.pos.col)
        --r;
    return {text_.firstRow(caret.pos.line) + static_cast<std::int64_t>(r),
            cellsBetween(laid.text, laid.starts[r], caret.pos.col)};
}

ReportPane::Caret ReportPane::caretInRow(std::int64_t row, qreal cells) const {
    // Callers may ask for rows beyond the text, as Up on the first row or a click below the last
    // one does; they get the nearest row.
    row = std::clamp<std::int64_t>(row, 0, text_.rowCount() - 1);
    const auto [line, r] = text_.lineAtRow(row);
    const LaidLine laid = laidOut(line);
    const auto k = static_cast<std::size_t>(r);
    const qsizetype end = laid.rowEnd(k);
    qreal x = 0;
    for (qsizetype i = laid.starts[k]; i < end;) {
        int units = 1;
        const int w = widths_->cells(characterAt(laid.text, i, units));
        const qsizetype next = clusterEnd(laid.text, i, end);
        // The middle of the character decides: for one two cells wide that begins at cell 4,
        // anything below 5 puts the caret before it, and 5 or more goes on to the next.
        if (cells < x + w / 2.0)
            return {{line, i}, false};
        x += w;
        i = next;
    }
    // Where the line goes on in another row, the caret is marked as at the row's end; otherwise
    // placeOf() would show it at the start of the next row.
    return {{line, end}, k + 1 < laid.starts.size()};
}

ReportPane::Caret ReportPane::caretAt(QPoint p) const {
    // Rounded down, since a cast alone rounds towards zero: y = 0 with a margin of 2 and rows of
    // 20 gives -0.1, which has to be row -1, the one above the top, and not row 0.
    const int rowOffset = static_cast<int>(std::floor((p.y() - kMargin) / double(lineHeight())));
    return caretInRow(topRow() + rowOffset, (p.x() - kMargin) / widths_->cellWidth());
}

// --- selection -------------------------------------------------------------------------------

QString ReportPane::selectedText() const {
    const TextPos from = std::min(anchor_, caret_.pos);
    const TextPos to = std::max(anchor_, caret_.pos);
    QString text;
    for (std::int64_t line = from.line; line <= to.line; ++line) {
        const QString whole = lineText(line);
        const qsizetype a = line == from.line ? from.col : 0;
        const qsizetype b = line == to.line ? to.col : whole.size();
        text += QStringView(whole).mid(a, b - a);
        // Breaks stand between report lines alone; the rows of a wrapped line are copied as one
        // piece.
        if (line != to.line)
            text += QLatin1Char('\n');
    }
    return text;
}

void ReportPane::selectAll() {
    anchor_ = {};
    // Set directly instead of through setCaret(), which would scroll to the end.
    caret_ = {endOfText(), false};
    offerSelection();
    viewport()->update();
}

void ReportPane::copy() const {
    // With nothing selected the clipboard keeps what it held.
    if (anchor_ != caret_.pos)
        QGuiApplication::clipboard()->setText(selectedText());
}

// Where the system has a selection of its own (X11), the selected text is offered there too.
void ReportPane::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && anchor_ != caret_.pos)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// Without select the anchor follows the caret, which closes the selection. goalCells_ is left to
// the caller, because move() needs it to outlast a vertical step.
void ReportPane::setCaret(const Caret& caret, bool select) {
    caret_ = caret;
    if (!select)
        anchor_ = caret.pos;
    ensureCaretVisible();
    viewport()->update();
}

void ReportPane::ensureCaretVisible() {
    const std::int64_t row = placeOf(caret_).first;
    // Scrolls no further than needed. With the top at 10 and 30 rows visible, a caret on row 45
    // sets the top to 45 - 30 + 1 = 16, so that row 45 is the last full row.
    if (row < topRow())
        verticalScrollBar()->setValue(static_cast<int>(row));
    else if (row >= topRow() + visibleRows())
        verticalScrollBar()->setValue(static_cast<int>(row - visibleRows() + 1));
}

void ReportPane::selectWordAt(const Caret& caret) {
    const QString text = lineText(caret.pos.line);
    qsizetype from = caret.pos.col;
    qsizetype to = caret.pos.col;
    int units = 1;
    while (to < text.size() && isWordCharacter(characterAt(text, to, units)))
        to += units;
    // Looking back as well as forward finds the word when the click fell on the right half of its
    // last letter and the caret came after it. With no word character on either side the selection
    // is empty.
    while (from > 0) {
        // A character outside the BMP takes two units, so a low surrogate means stepping back over
        // both.
        const qsizetype before = from > 1 && text[from - 1].isLowSurrogate() ? from - 2 : from - 1;
        if (!isWordCharacter(characterAt(text, before, units)))
            break;
        from = before;
    }
    anchor_ = {caret.pos.line, from};
    caret_ = {{caret.pos.line, to}, false};
    offerSelection();
    viewport()->update();
}

// --- keys ------------------------------------------------------------------------------------

void ReportPane::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    struct KeyMove {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    };
    // Standard keys rather than key codes, so the platform's own bindings apply, including where
    // several keys mean the same move.
    static const KeyMove kMoves[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
        {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::SelectStartOfLine, Move::RowStart, true},
        {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
    };
    for (const KeyMove& k : kMoves) {
        if (event->matches(k.key)) {
            move(k.move, k.select);
            return;
        }
    }
    // Anything else is the window's: Tab, the accelerators, the menu key.
    event->ignore();
}

void ReportPane::move(Move how, bool select) {
    const bool vertical =
        how == Move::Up || how == Move::Down || how == Move::PageUp || how == Move::PageDown;
    // Set before moved() reads it, and kept through a series of vertical moves: going down from
    // cell 40 across a row 10 cells long, the caret returns to cell 40 on the next long row.
    if (vertical && goalCells_ < 0)
        goalCells_ = placeOf(caret_).second;
    Caret to = moved(how);
    // Left and right without Shift first close a selection, at its start or its end.
    if (!select && anchor_ != caret_.pos && (how == Move::Left || how == Move::Right))
        to = {how == Move::Left ? std::min(anchor_, caret_.pos) : std::max(anchor_, caret_.pos),
              false};
    if (!vertical)
        goalCells_ = -1;
    // The view moves by the same page as the caret, which so keeps its height in the pane, except
    // near the ends, where the bar stops.
    if (how == Move::PageUp || how == Move::PageDown) {
        const int page = how == Move::PageUp ? -visibleRows() : visibleRows();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
    }
    setCaret(to, select);
    if (select)
        offerSelection();
}

ReportPane::Caret ReportPane::moved(Move how) const {
    const auto [row, cells] = placeOf(caret_);
    const qreal goal = goalCells_ >= 0 ? goalCells_ : cells;
    switch (how) {
    case Move::Left: {
        TextPos p = caret_.pos;
        if (p.col > 0) {
            const QString text = lineText(p.line);
            int units = 1;
            // Steps back over marks with no cells until it reaches the character they join, so
            // that Left crosses the same cluster that Right crosses with clusterEnd().
            do {
                p.col -= p.col > 1 && text[p.col - 1].isLowSurrogate() ? 2 : 1;
            } while (p.col > 0 && widths_->cells(characterAt(text, p.col, units)) == 0);
        } else if (p.line > 0) {
            p = {p.line - 1, lineText(p.line - 1).size()};
        }
        return {p, false};
    }
    case Move::Right: {
        TextPos p = caret_.pos;
        const QString text = lineText(p.line);
        if (p.col < text.size()) {
            p.col = clusterEnd(text, p.col, text.size());
        } else if (p.line + 1 < text_.lineCount()) {
            p = {p.line + 1, 0};
        }
        return {p, false};
    }
    case Move::Up:
        return caretInRow(row - 1, goal);
    case Move::Down:
        return caretInRow(row + 1, goal);
    case Move::PageUp:
        return caretInRow(row - visibleRows(), goal);
    case Move::PageDown:
        return caretInRow(row + visibleRows(), goal);
    case Move::RowStart:
        // The row is one as laid out, so on a wrapped line this and RowEnd go to the ends of the
        // row, not of the report line.
        return caretInRow(row, 0);
    case Move::RowEnd:
        // A cell beyond the widest possible row, so caretInRow() runs through to the row's end and
        // sets atRowEnd where the line wraps.
        return caretInRow(row, columns_ + 1.0e9);
    case Move::Start:
        return {};
    case Move::End:
        return {endOfText(), false};
    }
    return caret_;
}

// --- mouse -----------------------------------------------------------------------------------

void ReportPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The next Up or Down then starts from the cell clicked and not from the goal of earlier
    // moves.
    goalCells_ = -1;
    dragging_ = true;
    setCaret(caretAt(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void ReportPane::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton))
        return;
    dragTo(event->position().toPoint());
}

// Follows the pointer while the button is down; beyond the top or bottom edge the pane
// scrolls on by itself until the pointer comes back or the button is let go.
void ReportPane::dragTo(QPoint p) {
    // Kept for the timer, since a pointer at rest sends no move events.
    lastDragPoint_ = p;
    const bool outside = p.y() < 0 || p.y() >= viewport()->height();
    // Not started again while active, because moves in quick succession would keep putting off the
    // next tick.
    if (outside && !dragScroll_.isActive())
        dragScroll_.start(kDragScrollMs, this);
    else if (!outside)
        dragScroll_.stop();
    const QPoint inside(p.x(), std::clamp(p.y(), 0, viewport()->height() - 1));
    // Set without setCaret(), whose ensureCaretVisible() would add its own scrolling to the single
    // row below; the button's release makes up for it.
    caret_ = caretAt(inside);
    if (outside)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (p.y() < 0 ? -1 : 1));
    viewport()->update();
}

void ReportPane::timerEvent(QTimerEvent* event) {
    // Other timers, if there are some, belong to the base class.
    if (event->timerId() != dragScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (dragging_)
        dragTo(lastDragPoint_);
    else
        dragScroll_.stop();
}

void ReportPane::mouseReleaseEvent(QMouseEvent* event) {
    // The release after a double click ends here, as that click starts no drag; the word was
    // already offered when it was selected.
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    dragScroll_.stop();
    ensureCaretVisible();
    offerSelection();
}

void ReportPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // dragging_ stays false, so a small movement before the button is let go does not disturb the
    // selected word.
    selectWordAt(caretAt(event->position().toPoint()));
}

void ReportPane::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// The menu is a child of the pane; a caller that does not delete it leaves it alive until the pane
// goes. Its items are enabled for the state at this moment and do not follow later changes.
QMenu* ReportPane::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copyItem =
        menu->addAction(standardItemText("&Copy", QKeySequence::Copy), this, &ReportPane::copy);
    copyItem->setEnabled(anchor_ != caret_.pos);
    menu->addSeparator();
    QAction* all = menu->addAction(standardItemText("Select All", QKeySequence::SelectAll), this,
                                   &ReportPane::selectAll);
    all->setEnabled(!text_.bytes().empty());
    return menu;
}

void ReportPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret is drawn only with the focus, and the highlight's colour depends on it too, so
    // gaining or losing it calls for a new painting.
    viewport()->update();
}

void ReportPane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace zembra::window
