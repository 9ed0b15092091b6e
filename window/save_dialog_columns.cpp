/*
 * Writes a file list's sizes and dates in the default QLocale from the file model's own values,
 * and passes all other data through unchanged.
 */
#include "save_dialog_columns.h"

#include <QFileSystemModel>
#include <QLocale>

namespace zembra::window {

namespace {

// The columns of Qt's file model.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

} // namespace

QVariant SaveDialogColumns::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    const QVariant shown = QIdentityProxyModel::data(index, role);
    // A cell that the source leaves blank stays blank instead of gaining a size or date.
    if (files == nullptr || role != Qt::DisplayRole || shown.toString().isEmpty())
        return shown;
    // The file model takes only its own indexes, not the proxy's.
    const QModelIndex source = mapToSource(index);
    if (index.column() == kSizeColumn)
        return QLocale().formattedDataSize(files->size(source));
    if (index.column() == kDateColumn)
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    return shown;
}

} // namespace zembra::window
