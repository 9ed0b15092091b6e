#include "options.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace zembra::window {

namespace {

QSettings userSettings() {
    return QSettings(QStringLiteral("zembra"), QStringLiteral("zembra"));
}

} // namespace

OptionsMenu::OptionsMenu(QMenuBar& bar) : QObject(&bar) {
    menu = bar.addMenu(QStringLiteral("オプション"));
    confirm = addChoice(QStringLiteral("消去の前に確認する"), QStringLiteral("confirmRemoval"));
    trash = addChoice(QStringLiteral("ごみ箱を使う"), QStringLiteral("useTrash"));
}

QAction* OptionsMenu::addChoice(const QString& caption, const QString& key) {
    QAction* action = menu->addAction(caption);
    action->setCheckable(true);
    action->setChecked(userSettings().value(key, true).toBool());
    connect(action, &QAction::toggled, this, [key](bool on) { userSettings().setValue(key, on); });
    return action;
}

bool OptionsMenu::confirmBeforeRemoval() const {
    return confirm->isChecked();
}

bool OptionsMenu::useTrash() const {
    return trash->isChecked();
}

} // namespace zembra::window
