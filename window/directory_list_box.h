#pragma once

#include <QListWidget>

#include <string>
#include <string_view>

namespace zembra::window {

// The directory list: the chain from "/" down to its directory, indented by depth, then
// that directory's subdirectories in byte order. A double-click or Enter opens an entry;
// a single click only selects one. Its directory is also the base against which a
// relative path typed into the path field is resolved.
class DirectoryListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit DirectoryListBox(QWidget* parent);

    // Shows `dir` (made absolute and physical) and reports the change. Throws EInOutError
    // when it cannot be opened; the list then stays as it was.
    void setDirectory(std::string_view dir);

    // The directory shown: absolute, physical, no trailing "/" except at the root.
    const std::string& Directory() const { return directory_; }

  signals:
    // The list moved to another directory.
    void directoryChanged();
    // An entry the user opened could not be; `text` is the error box's text.
    void openFailed(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void openEntry(QListWidgetItem* item);
    void fill(const std::vector<std::string>& subdirectories);

    std::string directory_;
};

} // namespace zembra::window
