#pragma once

#include "report_text.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class QMenu;

namespace zembra::window {

class CellWidths;

// A place in the text the pane shows: a line, and an offset in UTF-16 units into its
// decoded text.
struct TextPos {
    std::int64_t line = 0;
    qsizetype col = 0;
    auto operator<=>(const TextPos&) const = default;
};

// The result pane: a read-only text pane over the report, word-wrapped in the window's
// fixed-pitch font, with a vertical scroll bar. It keeps the report once, as its exact bytes
// with an index of where each line starts, for the log export, and decodes and lays out only
// the rows it draws: a file name that is not valid UTF-8 shows replacement characters but is
// exported byte for byte. Its text is selected and copied with the mouse and the keys of a
// read-only text pane.
class ReportPane : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit ReportPane(QWidget* parent);
    ~ReportPane() override;

    // Keeps the line at once; the screen shows it at the next flush(), which scrolls to the
    // end, where the caret goes as each line is added.
    void appendReportLine(std::string_view line);
    void flush();
    void clearReport();

    std::string_view reportBytes() const { return text_.bytes(); }

    bool isReadOnly() const { return true; }
    // The report's lines as the screen shows them.
    std::int64_t lineCount() const { return text_.lineCount() - 1; }
    QString lineText(std::int64_t line) const;
    // Cells across a row, and a line cut into the rows the pane shows it in.
    int columns() const { return columns_; }
    QStringList rowsOf(std::int64_t line) const;
    std::int64_t rowCount() const { return text_.rowCount(); }
    std::int64_t topRow() const;
    // The point of the viewport `cells` cells into row `row`, halfway down the row.
    QPointF pointAt(std::int64_t row, qreal cells) const;

    QString selectedText() const;
    void selectAll();
    void copy() const;
    // コピー and すべてを選択, as a read-only text pane offers them.
    QMenu* createStandardContextMenu();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // A line decoded and cut into rows.
    struct LaidLine {
        QString text;
        std::vector<qsizetype> starts;
        qsizetype rowEnd(std::size_t r) const {
            return r + 1 < starts.size() ? starts[r + 1] : text.size();
        }
    };
    // Where the caret stands: a place in the text, and whether a place where one row ends
    // and the next begins is shown at the end of the first.
    struct Caret {
        TextPos pos;
        bool atRowEnd = false;
    };
    enum class Move { Left, Right, Up, Down, RowStart, RowEnd, PageUp, PageDown, Start, End };

    LaidLine laidOut(std::int64_t line) const;
    qsizetype clusterEnd(QStringView text, qsizetype i, qsizetype end) const;
    int cellsBetween(QStringView text, qsizetype from, qsizetype to) const;
    // The row of the caret and its distance in cells from the row's start.
    std::pair<std::int64_t, int> placeOf(const Caret& caret) const;
    // The place nearest to `cells` cells into row `row`.
    Caret caretInRow(std::int64_t row, qreal cells) const;
    Caret caretAt(QPoint viewportPoint) const;
    TextPos endOfText() const;
    int visibleRows() const;
    int lineHeight() const;

    void relayout();
    void updateScrollRange();
    void move(Move how, bool select);
    Caret moved(Move how) const;
    void setCaret(const Caret& caret, bool select);
    void ensureCaretVisible();
    void selectWordAt(const Caret& caret);
    void offerSelection() const;
    void dragTo(QPoint viewportPoint);

    void drawRow(QPainter& painter, const LaidLine& laid, std::int64_t line, std::size_t r,
                 int y) const;
    void drawText(QPainter& painter, QStringView text, qsizetype from, qsizetype to, qreal x,
                  int baseline) const;
    void drawUnderscore(QPainter& painter, qreal x, qreal width, int baseline) const;
    void drawFitted(QPainter& painter, const QString& text, qreal x, qreal width,
                    int baseline) const;

    ReportText text_;
    std::unique_ptr<CellWidths> widths_;
    int columns_ = 1;
    std::int64_t pendingLines_ = 0;

    TextPos anchor_;
    Caret caret_;
    int goalCells_ = -1; // the column that up and down keep to
    bool dragging_ = false;
    QPoint lastDragPoint_;
    QBasicTimer dragScroll_;
};

} // namespace zembra::window
