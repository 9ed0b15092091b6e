#include "window_display.h"

#include "decoded_text.h"
#include "report_pane.h"
#include "run_texts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace zembra::window {

void setAutoSizeText(QLabel& label, const QString& text) {
    label.setText(text);
    label.adjustSize();
}

WindowDisplay::WindowDisplay(QWidget& window, ReportPane& pane, QLabel& counter,
                             QProgressBar& progress)
    : window_(window), pane_(pane), counter_(counter), progress_(progress) {
    sinceRefresh_.start();
}

void WindowDisplay::filesFound(int count) {
    filesFound_ = count;
    captionDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::scanEnded() {
    filesFound_.reset();
    captionDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::appendLine(std::string_view line) {
    pane_.appendReportLine(line);
    refreshIfDue();
}

void WindowDisplay::setCounter(int k, int n) {
    counterK_ = k;
    counterN_ = n;
    counterDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::setProgressRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    rangeDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::setProgress(int position) {
    position_ = position;
    positionDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::repaint() {
    refreshIfDue();
}

void WindowDisplay::keepAlive() {
    refreshIfDue();
}

void WindowDisplay::flush() {
    if (captionDirty_)
        window_.setWindowTitle(filesFound_ ? scanCaption(*filesFound_) : decodedText(kAppTitle));
    if (counterDirty_)
        setAutoSizeText(counter_, counterText(counterK_, counterN_));
    if (rangeDirty_)
        progress_.setRange(minimum_, maximum_);
    if (positionDirty_)
        progress_.setValue(position_);
    pane_.flush();
    captionDirty_ = counterDirty_ = rangeDirty_ = positionDirty_ = false;
}

void WindowDisplay::refreshIfDue() {
    if (sinceRefresh_.elapsed() < kRefreshMs)
        return;
    flush();
    // Paint events and window-manager messages run; input stays queued for the run guard,
    // which discards it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRefresh_.restart();
}

} // namespace zembra::window
