#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;

namespace zembra {
class Exclusions;
}

namespace zembra::window {

class ExclusionDialog;
struct ExclusionSettings;

// The オプション menu: how a run removes the files it drops, whether 厳密にチェック
// compares files whatever their names, and what a run leaves out (「除外…」). Each choice is
// kept in the user's settings (~/.config/zembra/zembra.conf) as soon as it changes, so that the
// next start of the program finds it as it was left; the removal choices are on until the user
// turns them off, the comparison by contents is off until turned on, and nothing is left out
// until the user says what.
class OptionsMenu : public QObject {
    Q_OBJECT

  public:
    // Adds the menu at the end of the bar.
    explicit OptionsMenu(QMenuBar& bar);

    // Show the removals first and let the user choose (the plan dialog).
    bool confirmBeforeRemoval() const;
    // Without the plan dialog: move to the trash rather than delete.
    bool useTrash() const;
    // 厳密にチェック pairs files of one size and the same bytes whatever their names.
    bool compareContents() const;
    // What a run leaves out, into `out`; or the message that names an entry of the settings
    // that is not sound (the file edited by hand), and then no run is to start.
    std::optional<QString> exclusions(Exclusions& out) const;
    // The message that says the settings file cannot be read (owned by root after a sudo, say):
    // the choices shown are then defaults the user did not choose, and no run is to start.
    std::optional<QString> unreadable() const;

    QMenu* menu = nullptr;
    QAction* confirm = nullptr;
    QAction* trash = nullptr;
    QAction* contents = nullptr;
    QAction* exclude = nullptr; // 「除外…」: opens the exclusion dialog
    // Shows the exclusion dialog modally; a test answers it instead.
    std::function<void(ExclusionDialog&)> showExclusionDialog;

  signals:
    // A choice could not be kept in the settings file: the message that says so.
    void storeFailed(const QString& message);
    // The dialog changed what a run leaves out.
    void exclusionsChanged();

  private:
    QAction* addChoice(const QString& caption, const QString& key, bool byDefault);
    void editExclusions();
};

} // namespace zembra::window
