#pragma once

class QCoreApplication;

namespace zembra::window {

// The texts that Qt draws itself (the save dialog, the buttons of the boxes, the context
// menus of the path field and the report pane) in Qt's own Japanese translation, whatever
// the user's locale: the whole window is Japanese. Without the translation installed they
// stay in English.
void useJapaneseForQtTexts(QCoreApplication& app);

} // namespace zembra::window
