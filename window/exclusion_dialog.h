#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zembra {
class Exclusions;
}

namespace zembra::window {

// What the user leaves out of a run, as the settings keep it: the patterns, and the two size
// limits as typed (empty: no limit).
struct ExclusionSettings {
    QStringList patterns;
    QString leastSize;
    QString greatestSize;

    bool operator==(const ExclusionSettings&) const = default;
};

// The search's exclusions made of the settings, into `out`; or the message that names the
// first entry that is not sound, and `out` is then not to be used.
std::optional<QString> makeExclusions(const ExclusionSettings& settings, Exclusions& out);

// What a run leaves out in a few words, for the main window: 「除外: 2 個、1 KiB 以上」;
// nothing when nothing is.
QString exclusionSummary(const Exclusions& exclusions);

// 「除外」: the patterns, one a line, and the least and greatest size of the files a run
// looks at. OK takes them only when every entry is sound; otherwise the dialog says which is
// not and stays open, so that nothing the user wrote is dropped unseen. キャンセル (Esc, the
// close box) changes nothing.
class ExclusionDialog : public QDialog {
    Q_OBJECT

  public:
    ExclusionDialog(QWidget* parent, const ExclusionSettings& current);

    // The entries as they stand in the dialog: the patterns of its non-empty lines.
    ExclusionSettings settings() const;

    QPlainTextEdit* patterns = nullptr;
    QLineEdit* leastSize = nullptr;
    QLineEdit* greatestSize = nullptr;
    QLabel* problem = nullptr; // what is wrong, shown when OK finds it
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

  private:
    void tryToAccept();
};

} // namespace zembra::window
