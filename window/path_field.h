#pragma once

#include <QLineEdit>

#include <string>
#include <string_view>

namespace zembra::window {

// The path field. It shows a path decoded for the screen but hands back the exact bytes
// it was given as long as the text is untouched, so that a directory whose name is not
// valid UTF-8 can still be registered from the list; typed text is taken as UTF-8.
class PathField : public QLineEdit {
    Q_OBJECT

  public:
    explicit PathField(QWidget* parent) : QLineEdit(parent) {}

    void setPath(std::string_view bytes);
    std::string path() const;

  private:
    std::string bytes_;
    QString shown_;
};

} // namespace zembra::window
