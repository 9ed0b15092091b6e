#pragma once

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace zembra::window {

// The オプション menu: how a run removes the files it drops. Each choice is on until the
// user turns it off, and is kept in the user's settings (~/.config/zembra/zembra.conf) as
// soon as it changes, so that the next start of the program finds it as it was left.
class OptionsMenu : public QObject {
    Q_OBJECT

  public:
    // Adds the menu at the end of the bar.
    explicit OptionsMenu(QMenuBar& bar);

    // Show the removals first and let the user choose (the plan dialog).
    bool confirmBeforeRemoval() const;
    // Without the plan dialog: move to the trash rather than delete.
    bool useTrash() const;

    QMenu* menu = nullptr;
    QAction* confirm = nullptr;
    QAction* trash = nullptr;

  private:
    QAction* addChoice(const QString& caption, const QString& key);
};

} // namespace zembra::window
