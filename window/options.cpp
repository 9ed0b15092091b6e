/*
 * Builds the options menu and keeps its choices in the user's settings. The checkable actions hold
 * their own state, read from the settings once at the start and written back on each toggle; the
 * exclusions have no copy here and are read again whenever the dialog or a caller needs them. Each
 * access opens its own QSettings, and a write is synced at once so that a failure can be reported
 * through storeFailed.
 */
#include "options.h"

#include "exclusion_dialog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace zembra::window {

namespace {

QSettings userSettings() {
    return QSettings(QStringLiteral("zembra"), QStringLiteral("zembra"));
}

const QString kExclusionGroup = QStringLiteral("exclusions");

ExclusionSettings storedExclusions() {
    QSettings settings = userSettings();
    settings.beginGroup(kExclusionGroup);
    // A missing group reads as an empty list and empty strings, which equal ExclusionSettings().
    return {settings.value(QStringLiteral("patterns")).toStringList(),
            settings.value(QStringLiteral("leastSize")).toString(),
            settings.value(QStringLiteral("greatestSize")).toString()};
}

// Written out at once, so that a file that takes nothing is known now: the message that says
// so, or nothing.
std::optional<QString> written(QSettings& settings) {
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return std::nullopt;
    return QStringLiteral("オプションを保存できません:\n%1").arg(settings.fileName());
}

// Nothing left out leaves nothing in the settings.
std::optional<QString> storeExclusions(const ExclusionSettings& exclusions) {
    QSettings settings = userSettings();
    settings.remove(kExclusionGroup);
    if (exclusions != ExclusionSettings()) {
        settings.beginGroup(kExclusionGroup);
        settings.setValue(QStringLiteral("patterns"), exclusions.patterns);
        settings.setValue(QStringLiteral("leastSize"), exclusions.leastSize);
        settings.setValue(QStringLiteral("greatestSize"), exclusions.greatestSize);
        settings.endGroup();
    }
    return written(settings);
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
    // A QMenu is a window of its own, so the dialog's parent is found through the menu's parent,
    // the bar.
    ExclusionDialog dialog(menu->parentWidget()->window(), storedExclusions());
    // Whatever is put in showExclusionDialog must finish the dialog, since only its result() is
    // looked at afterwards.
    showExclusionDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    if (const auto failed = storeExclusions(dialog.settings()))
        emit storeFailed(*failed);
    emit exclusionsChanged();
}

std::optional<QString> OptionsMenu::unreadable() const {
    QSettings settings = userSettings();
    // Makes QSettings go through the whole file before its status is read. A file that does not
    // exist yet is no error, so a first start passes.
    settings.allKeys();
    if (settings.status() == QSettings::NoError)
        return std::nullopt;
    return QStringLiteral("オプションのファイルを読めません:\n%1\n"
                          "読めるようにするまで、検索は始めません。")
        .arg(settings.fileName());
}

std::optional<QString> OptionsMenu::exclusions(Exclusions& out) const {
    return makeExclusions(storedExclusions(), out);
}

QAction* OptionsMenu::addChoice(const QString& caption, const QString& key, bool byDefault) {
    QAction* action = menu->addAction(caption);
    action->setCheckable(true);
    action->setChecked(userSettings().value(key, byDefault).toBool());
    // Connected after setChecked(), or setting up a choice that is on would fire toggled and write
    // to the file at every start. key is captured by value because the caller's string is a
    // temporary.
    connect(action, &QAction::toggled, this, [this, key](bool on) {
        QSettings settings = userSettings();
        settings.setValue(key, on);
        if (const auto failed = written(settings))
            emit storeFailed(*failed);
    });
    return action;
}

// Taken from the action, not the file, so a choice that could not be stored still holds until the
// program ends.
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
