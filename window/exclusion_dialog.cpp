/*
 * Lets the user edit exclusion patterns and two size limits as plain text, and turns that text
 * into an Exclusions object or a message naming the first fault. The dialog's OK runs the same
 * conversion that callers use, so text it accepts has already been converted once without a fault.
 * That trial result is dropped: whoever reads settings() afterwards converts it again with
 * makeExclusions. exclusionSummary goes the other way, from a finished set to one line of text.
 */
#include "exclusion_dialog.h"

#include "pattern_faults.h"

#include "decoded_text.h"
#include "exclusions.h"
#include "run_texts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

namespace zembra::window {

namespace {

// A limit as typed: nothing when empty, else its bytes; false when it is no size.
bool readLimit(const QString& text, std::optional<std::uint64_t>& limit) {
    // An empty limit means two things, told apart by the return value: true for an empty field,
    // which sets no limit, and false for text that parseSize did not take.
    limit.reset();
    if (text.isEmpty())
        return true;
    limit = parseSize(text.toStdString());
    return limit.has_value();
}

QString notASize(const QString& caption, const QString& text) {
    // Both values go into one arg() call, so a "%1" typed by the user is shown as it is and not
    // taken for a placeholder.
    return QStringLiteral("%1「%2」はサイズではありません (数字の後に K、M、G が使えます)")
        .arg(caption, text);
}

// A pattern as the message names it: a control character, which would not show, as \t, \n or
// \xNN.
QString shownPattern(const QString& pattern) {
    QString shown;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Used for the form's rows and for the error messages, so a message names the field by the caption
// the user sees.
const QString kLeast = QStringLiteral("最小サイズ");
const QString kGreatest = QStringLiteral("最大サイズ");

} // namespace

// Returns nothing on success, else the message for the first fault found. After a fault `out` may
// already hold the patterns before it, so it is to be used only when nothing is returned.
std::optional<QString> makeExclusions(const ExclusionSettings& settings, Exclusions& out) {
    // Starts from an empty set, so nothing from an earlier conversion remains in `out`.
    out = Exclusions();
    for (const QString& pattern : settings.patterns)
        if (const auto fault = out.add(pattern.toStdString()))
            return QStringLiteral("「%1」: %2")
                .arg(shownPattern(pattern), patternFaultText(*fault));
    std::optional<std::uint64_t> least, greatest;
    if (!readLimit(settings.leastSize, least))
        return notASize(kLeast, settings.leastSize);
    if (!readLimit(settings.greatestSize, greatest))
        return notASize(kGreatest, settings.greatestSize);
    // The limits are set together, once both texts have parsed; a field left empty is passed on as
    // no limit.
    if (const auto fault = out.limitSizes(least, greatest))
        return patternFaultText(*fault);
    return std::nullopt;
}

namespace {

// A size as a person reads it: in the largest binary unit it is a whole number of.
QString sizeText(std::uint64_t bytes) {
    // Largest first, since the loop takes the first unit that divides evenly: 2048 becomes "2
    // KiB", 1536 stays in bytes, and 1 GiB plus 1 MiB becomes "1025 MiB". Requiring at least one
    // whole unit keeps 0 from being shown as "0 GiB".
    const std::pair<std::uint64_t, const char*> units[] = {
        {std::uint64_t{1} << 30, "GiB"}, {std::uint64_t{1} << 20, "MiB"}, {1024, "KiB"}};
    for (const auto& [unit, name] : units)
        if (bytes >= unit && bytes % unit == 0)
            return QStringLiteral("%1 %2").arg(bytes / unit).arg(QLatin1String(name));
    return QStringLiteral("%1 バイト").arg(bytes);
}

} // namespace

QString exclusionSummary(const Exclusions& exclusions) {
    if (!exclusions.any())
        return {};
    // Only what is set adds a part, so the separator never stands beside a gap.
    QStringList parts;
    if (!exclusions.patterns().empty())
        parts.append(QStringLiteral("%1 個").arg(exclusions.patterns().size()));
    if (const auto least = exclusions.leastSize())
        parts.append(sizeText(*least) + QStringLiteral(" 以上"));
    if (const auto greatest = exclusions.greatestSize())
        parts.append(sizeText(*greatest) + QStringLiteral(" 以下"));
    return QStringLiteral("除外: ") + parts.join(QStringLiteral("、"));
}

ExclusionDialog::ExclusionDialog(QWidget* parent, const ExclusionSettings& current)
    : QDialog(parent) {
    setWindowTitle(decodedText(kAppTitle));
    setModal(true);
    if (parent != nullptr)
        setFont(parent->font());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("除外するファイルとディレクトリー (1 行に 1 つ)"), this));
    // One pattern per line; settings() splits the text at the same character.
    patterns = new QPlainTextEdit(current.patterns.join(QLatin1Char('\n')), this);
    patterns->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab goes on to the next field, as in every other field of a dialog: a TAB in a pattern
    // is a mistake that nothing shows.
    patterns->setTabChangesFocus(true);
    // The stretch gives the pattern field the extra height when the dialog grows.
    layout->addWidget(patterns, 1);
    layout->addWidget(new QLabel(
        QStringLiteral(
            "*.tmp は名前、build/cache は登録したディレクトリーからのパス、\n"
            "node_modules/ はディレクトリーだけ、**/cache/** はどの深さの cache の下も。"),
        this));
    auto* sizes = new QFormLayout;
    leastSize = new QLineEdit(current.leastSize, this);
    greatestSize = new QLineEdit(current.greatestSize, this);
    for (QLineEdit* field : {leastSize, greatestSize})
        field->setPlaceholderText(QStringLiteral("制限なし (例: 100K、1M、2G)"));
    sizes->addRow(kLeast + QLatin1Char(':'), leastSize);
    sizes->addRow(kGreatest + QLatin1Char(':'), greatestSize);
    layout->addLayout(sizes);
    // Stays hidden, taking no room in the layout, until tryToAccept has a message to show.
    problem = new QLabel(this);
    problem->setWordWrap(true);
    problem->hide();
    layout->addWidget(problem);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    layout->addLayout(row);
    // Enter in a size field presses OK; in the pattern field it starts a new line instead.
    okButton->setDefault(true);
    // OK goes through the check and not straight to accept(), whereas cancelling checks nothing.
    connect(okButton, &QPushButton::clicked, this, &ExclusionDialog::tryToAccept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Measured in the dialog's font, which is why the parent's font is set first: 72 digits wide
    // and 20 lines high.
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(QLatin1Char('0')) * 72, metrics.height() * 20);
    patterns->setFocus();
}

ExclusionSettings ExclusionDialog::settings() const {
    ExclusionSettings s;
    // Blank lines are dropped, but spaces are not trimmed, so a line of spaces alone still counts
    // as a pattern.
    for (const QString& line : patterns->toPlainText().split(QLatin1Char('\n')))
        if (!line.isEmpty())
            s.patterns.append(line);
    s.leastSize = leastSize->text();
    s.greatestSize = greatestSize->text();
    return s;
}

// On a fault the dialog stays open with the typed text untouched, and each further try replaces
// the message. Only the first fault is shown, so several may take several tries.
void ExclusionDialog::tryToAccept() {
    Exclusions checked;
    if (const auto message = makeExclusions(settings(), checked)) {
        problem->setText(*message);
        problem->show();
        return;
    }
    accept();
}

} // namespace zembra::window
