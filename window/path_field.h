#pragma once

#include <QLineEdit>

#include <string>
#include <string_view>
#include <vector>

namespace zembra::window {

// The path field. It shows a path decoded for the screen but hands back the exact bytes it
// was given wherever the user has not edited the text, so that a directory whose name is
// not valid UTF-8 can be registered from the list, also after a subdirectory's name was
// typed after it; what the user types is taken as UTF-8.
class PathField : public QLineEdit {
    Q_OBJECT

  public:
    explicit PathField(QWidget* parent);

    void setPath(std::string_view bytes);
    std::string path() const;

  private:
    void takeEdit(const QString& now);

    // The bytes behind each UTF-16 unit of the text shown: a character's bytes stand at its
    // first unit, the second unit of a surrogate pair has none.
    std::vector<std::string> unitBytes_;
    QString shown_;
};

} // namespace zembra::window
