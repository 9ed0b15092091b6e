#include "dialogs.h"

#include "decoded_text.h"
#include "plan_dialog.h"
#include "run_texts.h"
#include "save_dialog_columns.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

namespace zembra::window {

namespace {

QString appTitle() {
    return decodedText(kAppTitle);
}

// A box as wide as its title needs beside a window frame's icon and buttons: the frame cut a
// short box's title to "ZE…A".
void makeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const QFontMetrics metrics(box.font());
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(icon, appTitle(), text, QMessageBox::NoButton, parent);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    // One button that Enter and Esc both press.
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    if (parent != nullptr)
        box->setFont(parent->font());
    makeRoomForTitle(*box);
    return box;
}

// The file list's size, type and date each as wide as its longest text, the name taking the
// rest: Qt's fixed widths cut a Japanese date to "2026/1… 23:08".
void showColumnsWhole(QFileDialog& dialog) {
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (files == nullptr)
        return;
    QHeaderView* header = files->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text) {
    return makeBox(QMessageBox::NoIcon, parent, text);
}

std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& text) {
    return makeBox(QMessageBox::Critical, parent, text);
}

std::unique_ptr<QMessageBox> makeStopQuestion(QWidget* parent, const QString& question) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, appTitle(), question,
                                             QMessageBox::NoButton, parent);
    // Enter confirms the stop that Esc or the close box asked for; Esc again takes it back.
    box->addButton(QMessageBox::Yes)->setText(QStringLiteral("はい"));
    box->addButton(QMessageBox::No)->setText(QStringLiteral("いいえ"));
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    if (parent != nullptr)
        box->setFont(parent->font());
    makeRoomForTitle(*box);
    return box;
}

std::unique_ptr<QMessageBox> makeQuestion(QWidget* parent, const QString& question) {
    auto box = makeStopQuestion(parent, question);
    // Nothing is done unless asked for: Enter alone does not say はい.
    box->setDefaultButton(QMessageBox::No);
    return box;
}

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& offered) {
    // No caption, starting directory or filter of our own; an existing file is replaced
    // without a question, and a name without extension is taken as typed. Qt's own dialog
    // rather than the desktop's, which would speak the user's language and not the window's.
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDefaultSuffix(QString());
    dialog->setProxyModel(new SaveDialogColumns(dialog.get()));
    showColumnsWhole(*dialog);
    if (!offered.isEmpty())
        dialog->selectFile(offered);
    return dialog;
}

Dialogs platformDialogs() {
    Dialogs d;
    d.message = [](QWidget* parent, const QString& text) { makeMessageBox(parent, text)->exec(); };
    d.error = [](QWidget* parent, const QString& text) { makeErrorBox(parent, text)->exec(); };
    d.saveFileName = [](QWidget* parent, const QString& offered) -> std::optional<QString> {
        auto dialog = makeSaveDialog(parent, offered);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        return dialog->selectedFiles().constFirst();
    };
    d.ask = [](QWidget* parent, const QString& question) {
        return makeQuestion(parent, question)->exec() == QMessageBox::Yes;
    };
    // Window-modal and shown without a loop of its own, between the run's two phases.
    d.showPlan = [](PlanDialog& dialog) { dialog.open(); };
    d.askToStop = [](QWidget* parent, const QString& question,
                     std::function<void(bool)> answered) -> QWidget* {
        QMessageBox* box = makeStopQuestion(parent, question).release();
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box,
                         [answered](int result) { answered(result == QMessageBox::Yes); });
        // Window-modal and shown without a loop of its own: the run goes on meanwhile.
        box->open();
        return box;
    };
    d.desktop = callDesktop;
    return d;
}

} // namespace zembra::window
