#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace zembra {
class FileTable;
struct FileRec;
} // namespace zembra

namespace zembra::window {

// One side of the preview: what a file is (path, size, last-write time, owner) and a look into
// it, its first lines of text or its picture scaled to fit, read through the engine's checks
// (file_peek.h). A file that is no longer the one the search found is told so, and not read.
class FilePreview : public QWidget {
    Q_OBJECT

  public:
    FilePreview(const QString& title, QWidget* parent);

    void showFile(const FileTable& table, const FileRec& r);
    void clear();

    QLabel* about = nullptr;        // path, size, time, owner, or why nothing is shown
    QPlainTextEdit* text = nullptr; // the first lines, where the file is text
    QLabel* picture = nullptr;      // the picture, where it is one
};

// The selected file and the copy its group keeps, side by side.
class PlanPreview : public QWidget {
    Q_OBJECT

  public:
    explicit PlanPreview(QWidget* parent);

    void showFiles(const FileTable& table, const FileRec& selected, const FileRec& kept);

    FilePreview* selected = nullptr;
    FilePreview* kept = nullptr;
};

// How much of a file the preview reads at most, for its text and for a picture.
inline constexpr std::size_t kPreviewTextBytes = 64 * 1024;
inline constexpr std::size_t kPreviewPictureBytes = 16 * 1024 * 1024;
inline constexpr int kPreviewLines = 40;

} // namespace zembra::window
