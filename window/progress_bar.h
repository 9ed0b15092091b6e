#pragma once

#include <QProgressBar>

namespace zembra::window {

// The window's progress bar. Qt turns a bar whose range has no steps (minimum equal to
// maximum, as after a pass over one file or none) into a busy indicator with moving stripes;
// this one is never busy: such a range shows an empty bar, as at position 0.
class ProgressBar : public QProgressBar {
    Q_OBJECT

  public:
    using QProgressBar::QProgressBar;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zembra::window
