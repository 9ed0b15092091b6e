#include "window_test_support.h"

#include "path_field.h"
#include "report_pane.h"

#include <QCheckBox>
#include <QPushButton>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace zembra::test {

WindowTestEnvironment::WindowTestEnvironment() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zembra-window-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a runtime directory for Qt");
    runtimeDir_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    // Qt's file dialog keeps its state in the user's configuration; the tests' goes here.
    ::setenv("XDG_CONFIG_HOME", (runtimeDir_ + "/config").c_str(), 1);
}

WindowTestEnvironment::~WindowTestEnvironment() {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
}

DialogRecorder::DialogRecorder(window::TForm1& form) {
    form.dialogs.message = [this](QWidget*, const QString& text) { messages.append(text); };
    form.dialogs.error = [this](QWidget*, const QString& text) { errors.append(text); };
    form.dialogs.saveFileName = [this](QWidget*, const QString& shown) -> std::optional<QString> {
        offered.append(shown);
        if (saveAnswers.empty() || !saveAnswers.front().has_value()) {
            if (!saveAnswers.empty())
                saveAnswers.pop_front();
            return std::nullopt;
        }
        const QString name = *saveAnswers.front();
        saveAnswers.pop_front();
        return name;
    };
}

QString qs(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string physicalCurrentDirectory() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        throw std::runtime_error("getcwd failed");
    return buf;
}

void setChecked(QAbstractButton& box, bool checked) {
    if (box.isChecked() != checked)
        QTest::mouseClick(&box, Qt::LeftButton);
}

void registerDirectory(window::TForm1& form, std::string_view path, bool del, bool sub) {
    form.Edit1->setText(qs(path));
    setChecked(*form.DelFlag, del);
    setChecked(*form.SubDirChk, sub);
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
}

void doubleClickRow(QAbstractItemView& list, int row) {
    const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

QStringList paneLines(const window::TForm1& form) {
    QStringList lines;
    for (std::int64_t i = 0; i < form.Memo1->lineCount(); ++i)
        lines.append(form.Memo1->lineText(i));
    return lines;
}

} // namespace zembra::test
