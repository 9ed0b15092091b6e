#include "qt_japanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace zembra::window {

namespace {

// Qt's Japanese catalogue predates the file-type texts of Qt 6 (「Folder」 beside each folder
// of the save dialog): those are taken from the save dialog's own context, where the catalogue
// has the same words.
class QtJapanese : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (context != nullptr && std::strcmp(context, "QAbstractFileIconProvider") == 0)
            context = "QFileDialog";
        return QTranslator::translate(context, source, disambiguation, n);
    }
};

} // namespace

void useJapaneseForQtTexts(QCoreApplication& app) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Sizes and dates that Qt writes in the default locale follow the same language; the save
    // dialog's columns are made to (save_dialog_columns.h).
    QLocale::setDefault(japanese);
    auto* translator = new QtJapanese(&app);
    if (translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace zembra::window
