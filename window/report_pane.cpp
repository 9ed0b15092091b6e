#include "report_pane.h"

#include "decoded_text.h"
#include "display.h"

namespace zembra::window {

ReportPane::ReportPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ReportPane::appendReportLine(std::string_view line) {
    bytes_.append(line);
    bytes_.append(kLineEnd);
    pending_.append(decodedText(line));
}

void ReportPane::flush() {
    if (pending_.isEmpty())
        return;
    appendPlainText(pending_.join(QLatin1Char('\n')));
    pending_.clear();
}

void ReportPane::clearReport() {
    bytes_.clear();
    pending_.clear();
    clear();
}

} // namespace zembra::window
