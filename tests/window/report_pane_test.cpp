// The result pane on its own: how it cuts lines into rows, where it stands as lines come,
// and selecting and copying with the keys, the mouse and its context menu.

#include "east_asian_width.h"
#include "line_wrap.h"
#include "window_test_support.h"

#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

using zembra::test::qs;
using zembra::window::ReportPane;
using zembra::window::TForm1;

namespace {

// The window's own pane, shown, holding `lines`.
void fill(ReportPane& pane, const QStringList& lines) {
    pane.clearReport();
    for (const QString& line : lines)
        pane.appendReportLine(line.toStdString());
    pane.flush();
}

QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class ReportPaneTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void wrapsWhereTheCellsRunOut_data();
    void wrapsWhereTheCellsRunOut();
    void cellsFollowEastAsianWidth_data();
    void cellsFollowEastAsianWidth();
    void followsTheEndAsLinesComeAndKeepsItsLineOnResize();
    void keysSelectAndCopy_data();
    void keysSelectAndCopy();
    void mouseSelectsByDragAndWord();
    void contextMenuIsThatOfAReadOnlyTextPane();
    void underscoreShowsSelectedOrNot();
    void aWideGlyphStaysInItsCell();

  private:
    std::unique_ptr<TForm1> form_;
    ReportPane* pane_ = nullptr;
};

void ReportPaneTest::init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    pane_ = form_->Memo1;
    pane_->show();
    pane_->setFocus();
    QVERIFY(pane_->columns() > 12);
}

void ReportPaneTest::cleanup() {
    form_.reset();
}

namespace {

// A part of a line as the wrapping cases write it: "s*N" is s repeated N times, N being a
// number, C (the pane's columns), C+k, C-k or C/k; "<ff>" is a byte that is not UTF-8,
// which the screen shows as the replacement character; anything else stands for itself.
QString expand(const QString& part, int c) {
    if (part == QLatin1String("<ff>"))
        return QString(QChar::ReplacementCharacter);
    const qsizetype star = part.lastIndexOf('*');
    if (star < 0)
        return part;
    const QString n = part.mid(star + 1);
    int count = n.toInt();
    if (n.startsWith('C')) {
        const int k = n.size() > 2 ? n.mid(2).toInt() : 0;
        count = n.size() < 2 ? c : n[1] == '+' ? c + k : n[1] == '-' ? c - k : c / k;
    }
    return part.left(star).repeated(std::max(0, count));
}

std::string lineBytes(const QStringList& parts, int c) {
    std::string bytes;
    for (const QString& part : parts)
        bytes +=
            part == QLatin1String("<ff>") ? std::string("\xff") : expand(part, c).toStdString();
    return bytes;
}

} // namespace

// Rows as cells make them, whatever the characters: a half-width character (ASCII,
// half-width katakana, a byte that is not UTF-8) takes one cell, a full-width one two, a
// row holds columns() cells, and a row breaks after its last space where it can.
void ReportPaneTest::wrapsWhereTheCellsRunOut_data() {
    QTest::addColumn<QStringList>("line"); // its parts
    QTest::addColumn<QStringList>("rows"); // each row's parts, joined by "|"
    QTest::newRow("half-width fills the row") << QStringList{"a*C+3"} << QStringList{"a*C", "a*3"};
    QTest::newRow("half-width katakana is half-width")
        << QStringList{"ｱ*C", "ｲ"} << QStringList{"ｱ*C", "ｲ"};
    QTest::newRow("a full-width character one cell short goes to the next row")
        << QStringList{"a*C-1", "あb"} << QStringList{"a*C-1", "あb"};
    QTest::newRow("full-width after half-width katakana")
        << QStringList{"ｱ*C-2", "漢字"} << QStringList{"ｱ*C-2|漢", "字"};
    QTest::newRow("full-width only, either width of row")
        << QStringList{"あ*C/2", "い"} << QStringList{"あ*C/2", "い"};
    QTest::newRow("a word goes to the next row whole")
        << QStringList{"x*C-3", " yyyy"} << QStringList{"x*C-3| ", "yyyy"};
    QTest::newRow("spaces hang at the end of a row")
        << QStringList{"x*C", "  y"} << QStringList{"x*C|  ", "y"};
    QTest::newRow("a word longer than a row is cut")
        << QStringList{"a ", "b*C+1"} << QStringList{"a ", "b*C", "b"};
    QTest::newRow("a byte that is not UTF-8 takes one cell")
        << QStringList{"<ff>", "a*C"} << QStringList{"<ff>|a*C-1", "a"};
    QTest::newRow("a pair line") << QStringList{"「/", "d*C-4", "/x.txt」と「/e/x.txt」が同じです"}
                                 << QStringList{"「/|d*C-4|/", "x.txt」と「/e/x.txt」が同じです"};
}

void ReportPaneTest::wrapsWhereTheCellsRunOut() {
    QFETCH(QStringList, line);
    QFETCH(QStringList, rows);
    const int c = pane_->columns();
    QStringList expected;
    for (const QString& row : rows) {
        QString text;
        for (const QString& part : row.split('|'))
            text += expand(part, c);
        expected.append(text);
    }
    fill(*pane_, {});
    pane_->appendReportLine(lineBytes(line, c));
    pane_->flush();
    QCOMPARE(pane_->rowsOf(0), expected);
    // Counting the rows from the bytes agrees with cutting the decoded text; the empty line
    // after the line end is one row more.
    QCOMPARE(pane_->rowCount(), expected.size() + 1);
}

// A character takes the cells its East Asian Width class gives it, whatever face draws it; the
// ambiguous class as the pane's own font decides for the whole class.
void ReportPaneTest::cellsFollowEastAsianWidth_data() {
    QTest::addColumn<uint>("character");
    const std::pair<const char*, char32_t> characters[] = {
        {"Na: Latin letter", U'a'},
        {"H: half-width katakana", U'ｱ'},
        {"W: hiragana", U'あ'},
        {"W: Hangul jamo", 0x1100},
        {"W: emoji beyond the BMP", 0x1F600},
        {"F: ideographic space", 0x3000},
        {"F: full-width Latin", U'Ａ'},
        {"N: Thai", 0x0E01},
        {"A: Greek", U'α'},
        {"A: white circle", U'○'},
        {"A: e acute", U'é'},
        {"A, one cell: the replacement character", 0xFFFD},
        {"a control character shows as the replacement character", 0x07},
    };
    for (const auto& [name, c] : characters)
        QTest::newRow(name) << uint{c};
}

void ReportPaneTest::cellsFollowEastAsianWidth() {
    QFETCH(uint, character);
    const auto c = static_cast<char32_t>(character);
    zembra::window::CellWidths widths(pane_->font());
    const int cells =
        zembra::window::cellsByWidth(zembra::window::shownCharacter(c), widths.ambiguousWide());
    QCOMPARE(widths.cells(c), cells);
    // A row holds as many as fit in its cells.
    const int columns = pane_->columns();
    const QString one = QString::fromUcs4(&c, 1);
    fill(*pane_, {one.repeated(columns)});
    const QStringList rows = pane_->rowsOf(0);
    QCOMPARE(rows.size(), (columns + columns / cells - 1) / (columns / cells));
    QCOMPARE(rows.constFirst(), one.repeated(columns / cells));
}

void ReportPaneTest::followsTheEndAsLinesComeAndKeepsItsLineOnResize() {
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(QStringLiteral("「/data/photos/2024/%1.jpg」と「/backup/photos/2024/%1.jpg」"
                                    "が同じです")
                         .arg(i, 3, 10, QLatin1Char('0')));
    fill(*pane_, lines.mid(0, 200));
    QScrollBar* bar = pane_->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(pane_->topRow() + bar->pageStep(), pane_->rowCount());

    // The user looks at the top; the next lines of a run bring the end back into view.
    bar->setValue(0);
    for (const QString& line : lines.mid(200))
        pane_->appendReportLine(line.toStdString());
    QCOMPARE(pane_->topRow(), 0);
    pane_->flush();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(pane_->lineCount(), 300);

    // Narrower, each line takes two rows; line 100 stays at the top.
    QCOMPARE(pane_->rowsOf(0).size(), 1);
    bar->setValue(100);
    const int columns = pane_->columns();
    pane_->resize(pane_->width() / 2, pane_->height());
    QTRY_VERIFY(pane_->columns() < columns);
    QCOMPARE(pane_->rowsOf(0).size(), 2);
    QCOMPARE(pane_->topRow(), 200);
}

void ReportPaneTest::keysSelectAndCopy_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("selected");
    // The pane holds "abc" and "あいう" and the empty line after the last line end; the
    // caret starts at the very beginning.
    QTest::newRow("shift+right twice") << QStringList{"S+Right", "S+Right"} << "ab";
    QTest::newRow("shift+down keeps the column in cells")
        << QStringList{"S+Right", "S+Right", "S+Down"} << "abc\nあ";
    QTest::newRow("shift+end") << QStringList{"Down", "S+End"} << "あいう";
    QTest::newRow("shift+home from the end of a line")
        << QStringList{"Down", "End", "S+Home"} << "あいう";
    QTest::newRow("right without shift closes a selection at its end")
        << QStringList{"S+Right", "Right", "S+Right"} << "b";
    QTest::newRow("left without shift closes a selection at its start")
        << QStringList{"S+Right", "S+Right", "Left", "S+Right"} << "a";
    QTest::newRow("ctrl+shift+end") << QStringList{"Right", "S+C+End"} << "bc\nあいう\n";
    QTest::newRow("shift+page down") << QStringList{"S+PgDown"} << "abc\nあいう\n";
    QTest::newRow("ctrl+a") << QStringList{"Down", "C+A"} << "abc\nあいう\n";
}

void ReportPaneTest::keysSelectAndCopy() {
    QFETCH(QStringList, keys);
    QFETCH(QString, selected);
    fill(*pane_, {QStringLiteral("abc"), QStringLiteral("あいう")});
    QTest::keyClick(pane_, Qt::Key_Home, Qt::ControlModifier);
    const std::pair<QString, Qt::Key> names[] = {
        {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left}, {"Down", Qt::Key_Down},
        {"Home", Qt::Key_Home},   {"End", Qt::Key_End},   {"PgDown", Qt::Key_PageDown},
        {"A", Qt::Key_A},         {"C", Qt::Key_C},
    };
    for (QString key : keys) {
        Qt::KeyboardModifiers modifiers;
        if (key.startsWith("S+")) {
            modifiers |= Qt::ShiftModifier;
            key.remove(0, 2);
        }
        if (key.startsWith("C+")) {
            modifiers |= Qt::ControlModifier;
            key.remove(0, 2);
        }
        const auto* named = std::find_if(std::begin(names), std::end(names),
                                         [&key](const auto& n) { return n.first == key; });
        QVERIFY2(named != std::end(names), qPrintable(key));
        QTest::keyClick(pane_, named->second, modifiers);
    }
    QCOMPARE(pane_->selectedText(), selected);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(pane_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             selected.isEmpty() ? QStringLiteral("before") : selected);
}

void ReportPaneTest::mouseSelectsByDragAndWord() {
    fill(*pane_, {QStringLiteral("「/data/写真.jpg」と「/backup/写真.jpg」が同じです"),
                  QStringLiteral("second line")});
    QWidget* view = pane_->viewport();
    const std::int64_t first = pane_->topRow();
    const auto at = [this](std::int64_t row, qreal cells) {
        return pane_->pointAt(row, cells).toPoint();
    };
    // From the middle of 「 (two cells) to just past "/data": the press rounds to the nearer
    // edge of a character, after 「.
    QTest::mousePress(view, Qt::LeftButton, {}, at(first, 1.4));
    QTest::mouseMove(view, at(first, 7.2));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(first, 7.2));
    QCOMPARE(pane_->selectedText(), QStringLiteral("/data"));

    // Shift+click extends it into the next line.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(first + 1, 3.2));
    QCOMPARE(pane_->selectedText(),
             QStringLiteral("/data/写真.jpg」と「/backup/写真.jpg」が同じです\nsec"));

    // A double-click selects the word under the pointer.
    QTest::mouseDClick(view, Qt::LeftButton, {}, at(first + 1, 8.5));
    QCOMPARE(pane_->selectedText(), QStringLiteral("line"));
}

void ReportPaneTest::contextMenuIsThatOfAReadOnlyTextPane() {
    QPlainTextEdit reference;
    reference.setReadOnly(true);
    reference.setPlainText(QStringLiteral("abc"));
    fill(*pane_, {QStringLiteral("abc")});

    for (const bool selection : {false, true}) {
        if (selection) {
            reference.selectAll();
            pane_->selectAll();
        }
        const std::unique_ptr<QMenu> theirs(reference.createStandardContextMenu());
        const std::unique_ptr<QMenu> ours(pane_->createStandardContextMenu());
        QCOMPARE(actionTexts(*ours), actionTexts(*theirs));
        for (int i = 0; i < ours->actions().size(); ++i)
            QCOMPARE(ours->actions()[i]->isEnabled(), theirs->actions()[i]->isEnabled());
    }
    const std::unique_ptr<QMenu> menu(pane_->createStandardContextMenu());
    QGuiApplication::clipboard()->clear();
    menu->actions().constFirst()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc\n"));
}

// An underscore is a line across its cell in the colour of the text around it, on a selection
// too, where a face's own hair-thin underscore faded into the highlight.
void ReportPaneTest::underscoreShowsSelectedOrNot() {
    fill(*pane_, {QStringLiteral("a_b")});
    const QPointF left = pane_->pointAt(pane_->topRow(), 1.2);
    const QPointF right = pane_->pointAt(pane_->topRow(), 1.8);
    const int height = pane_->fontMetrics().height(); // a row's
    const int top = static_cast<int>(left.y() - height / 2.0);
    const auto ruleIn = [&](const QImage& image, QColor colour) {
        for (int y = top; y < top + height; ++y) {
            bool whole = true;
            for (int x = static_cast<int>(left.x()); x <= static_cast<int>(right.x()); ++x)
                whole = whole && image.pixelColor(x, y).rgb() == colour.rgb();
            if (whole)
                return true;
        }
        return false;
    };
    const QPalette& palette = pane_->palette();
    QVERIFY(ruleIn(pane_->viewport()->grab().toImage(), palette.color(QPalette::Text)));
    pane_->selectAll();
    QVERIFY(ruleIn(pane_->viewport()->grab().toImage(),
                   palette.color(QPalette::Active, QPalette::HighlightedText)));
}

// The replacement character, drawn by whatever face has one (Noto Sans Mono's is more than
// twice a cell wide), is drawn inside its one cell: nothing of it lies over the next cell.
void ReportPaneTest::aWideGlyphStaysInItsCell() {
    pane_->clearReport();
    pane_->appendReportLine("\xff");
    pane_->flush();
    const QImage image = pane_->viewport()->grab().toImage();
    const QPointF next = pane_->pointAt(pane_->topRow(), 1.0);
    const int height = pane_->fontMetrics().height();
    const int top = static_cast<int>(next.y() - height / 2.0);
    const QRgb background = image.pixel(image.width() - 1, top);
    bool drawn = false;
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == background)
                continue;
            QVERIFY2(x < std::ceil(next.x()), qPrintable(QStringLiteral("ink at x=%1").arg(x)));
            drawn = true;
        }
    }
    QVERIFY(drawn);
}

ZEMBRA_WINDOW_TEST_MAIN(ReportPaneTest)
#include "report_pane_test.moc"
