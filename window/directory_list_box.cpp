/*
 * Shows a directory as rows of its ancestors and subdirectories, and moves through the tree as
 * rows are opened. Each row carries its full path and its depth as item data: openEntry() hands
 * the path back to setDirectory(), which resolves it, reads the subdirectories and has fill()
 * rebuild the rows, while the delegate turns the depth into an indent. A directory that cannot be
 * opened ends as the openFailed signal, so the exception does not leave the Qt handler.
 */
#include "directory_list_box.h"

#include "decoded_text.h"
#include "error_text.h"
#include "fs.h"
#include "io_error.h"
#include "path_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace zembra::window {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// Indents each entry by its depth in the tree.
class IndentDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + indent(option, index));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += indent(option, index);
        return size;
    }

  private:
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
        // Half a text line per level: depth 3 at a font height of 16 gives 3 * 16 / 2 = 24 pixels.
        return index.data(kDepthRole).toInt() * option.fontMetrics.height() / 2;
    }
};

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::openEntry);
}

void DirectoryListBox::setDirectory(std::string_view dir) {
    // Both calls that can fail come before the first change of state, which is what keeps the old
    // list intact on a throw.
    std::string resolved = fs::resolveDirectory(directory_, dir);
    const std::vector<std::string> subdirectories = fs::listSubdirectories(resolved);
    directory_ = std::move(resolved);
    fill(subdirectories);
    emit directoryChanged();
}

void DirectoryListBox::fill(const std::vector<std::string>& subdirectories) {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon& icon, std::string_view label, std::string path,
                            int depth) {
        auto* item = new QListWidgetItem(icon, decodedText(label), this);
        // The label loses bytes that are not valid UTF-8, so the path is stored as raw bytes for
        // openEntry().
        item->setData(kPathRole, QByteArray::fromStdString(path));
        item->setData(kDepthRole, depth);
        return item;
    };

    add(open, "/", "/", 0);
    int depth = 0;
    // "/usr/lib" adds "usr" with path "/usr" at depth 1, then "lib" with "/usr/lib" at depth 2.
    // For "/" the loop does not run.
    std::size_t from = 1;
    while (from < directory_.size()) {
        std::size_t to = directory_.find('/', from);
        if (to == std::string::npos)
            to = directory_.size();
        add(open, std::string_view(directory_).substr(from, to - from), directory_.substr(0, to),
            ++depth);
        from = to + 1;
    }
    // Must precede the subdirectories: the last row is still the directory itself.
    setCurrentRow(count() - 1);
    for (const std::string& name : subdirectories)
        add(closed, name, childPath(directory_, name), depth + 1);
}

void DirectoryListBox::openEntry(QListWidgetItem* item) {
    if (item == nullptr)
        return;
    try {
        // The path is copied out first, because fill() deletes `item` with the other rows.
        setDirectory(item->data(kPathRole).toByteArray().toStdString());
    } catch (const EInOutError& e) {
        emit openFailed(QString::fromStdString(errorBoxText(e)));
    }
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openEntry(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace zembra::window
