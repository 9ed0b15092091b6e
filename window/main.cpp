#include "Unit1.h"
#include "app_icon.h"
#include "decoded_text.h"
#include "run.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(zembra::window::decodedText(zembra::kAppTitle));
    QApplication::setWindowIcon(zembra::window::appIcon());
    zembra::window::TForm1 form;
    form.show();
    app.exec();
    return 0;
}
