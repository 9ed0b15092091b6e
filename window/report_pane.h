#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include <string>
#include <string_view>

namespace zembra::window {

// The result pane. It keeps the report's exact bytes, each line followed by CR LF, for the
// log export, and shows the same lines decoded for the screen: a file name that is not
// valid UTF-8 shows replacement characters but is exported byte for byte.
class ReportPane : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit ReportPane(QWidget* parent);

    // Keeps the line at once; the screen gets it at the next flush(), so that a report of
    // many lines is laid out in a few large steps rather than line by line.
    void appendReportLine(std::string_view line);
    void flush();
    void clearReport();

    std::string_view reportBytes() const { return bytes_; }

  private:
    std::string bytes_;
    QStringList pending_;
};

} // namespace zembra::window
