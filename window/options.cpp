/*
 * Builds the options menu and keeps its choices in the user's settings. A checkable entry reads
 * its setting once, when it is made, and writes it at each toggle; from then on its check mark
 * answers the queries. Exclusions are not held in memory: the dialog and exclusions() read them
 * from the settings each time.
 */
#include "options.h"

#include "exclusion_dialog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace zembra::window {

namespace {

// Each use makes a short-lived object, and its changes are written out at the latest when it is
// destroyed.
QSettings userSettings() {
    return QSettings(QStringLiteral("zembra"), QStringLiteral("zembra"));
}

const QString kExclusionGroup = QStringLiteral("exclusions");

ExclusionSettings storedExclusions() {
    QSettings settings = userSettings();
    settings.beginGroup(kExclusionGroup);
    // Missing keys read as an empty list and empty strings, which equals a default
    // ExclusionSettings.
    return {settings.value(QStringLiteral("patterns")).toStringList(),
            settings.value(QStringLiteral("leastSize")).toString(),
            settings.value(QStringLiteral("greatestSize")).toString()};
}

// Nothing left out leaves nothing in the settings.
void storeExclusions(const ExclusionSettings& exclusions) {
    QSettings settings = userSettings();
    // Must come before beginGroup, after which the name would be looked up inside the group.
    settings.remove(kExclusionGroup);
    if (exclusions == ExclusionSettings())
        return;
    settings.beginGroup(kExclusionGroup);
    settings.setValue(QStringLiteral("patterns"), exclusions.patterns);
    settings.setValue(QStringLiteral("leastSize"), exclusions.leastSize);
    settings.setValue(QStringLiteral("greatestSize"), exclusions.greatestSize);
}

} // namespace

OptionsMenu::OptionsMenu(QMenuBar& bar) : QObject(&bar) {
    menu = bar.addMenu(QStringLiteral("オプション"));
    confirm =
        addChoice(QStringLiteral("消去の前に確認する"), QStringLiteral("confirmRemoval"), true);
    trash = addChoice(QStringLiteral("ごみ箱を使う"), QStringLiteral("useTrash"), true);
    contents = addChoice(QStringLiteral("名前が違っても内容で比べる"),
                         QStringLiteral("compareContents"), false);
    exclude = menu->addAction(QStringLiteral("除外…"));
    connect(exclude, &QAction::triggered, this, &OptionsMenu::editExclusions);
    showExclusionDialog = [](ExclusionDialog& dialog) { dialog.exec(); };
}

void OptionsMenu::editExclusions() {
    // Lives on the stack, so its fields can still be read after it has closed.
    ExclusionDialog dialog(menu->parentWidget()->window(), storedExclusions());
    showExclusionDialog(dialog);
    // Goes by the dialog's own result, so whatever stands in for showExclusionDialog only has to
    // accept or reject the dialog.
    if (dialog.result() == QDialog::Accepted)
        storeExclusions(dialog.settings());
}

std::optional<QString> OptionsMenu::exclusions(Exclusions& out) const {
    return makeExclusions(storedExclusions(), out);
}

QAction* OptionsMenu::addChoice(const QString& caption, const QString& key, bool byDefault) {
    QAction* action = menu->addAction(caption);
    action->setCheckable(true);
    // Set before the connection below, so that loading a choice does not write it back and a
    // default stays out of the settings until the user toggles it.
    action->setChecked(userSettings().value(key, byDefault).toBool());
    // `key` is captured by copy because the handler outlives this call.
    connect(action, &QAction::toggled, this, [key](bool on) { userSettings().setValue(key, on); });
    return action;
}

bool OptionsMenu::confirmBeforeRemoval() const {
    return confirm->isChecked();
}

bool OptionsMenu::useTrash() const {
    return trash->isChecked();
}

bool OptionsMenu::compareContents() const {
    return contents->isChecked();
}

} // namespace zembra::window
