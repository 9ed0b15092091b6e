#pragma once

#include <QIdentityProxyModel>

namespace zembra::window {

// The save dialog's file list with its sizes and dates written in the application's language,
// as its other texts are: Qt's file model writes them in the desktop's locale, and in the C
// locale's long dates they were cut short in their column.
class SaveDialogColumns : public QIdentityProxyModel {
    Q_OBJECT

  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace zembra::window
