/*
 * Fills a widget with a look at one file, and a pair of such widgets with a chosen file and its
 * kept copy. showFile empties the widget and reads the start of the file, and more of it where
 * that start looks like a picture. It then shows a reason for not showing the contents, a picture,
 * the first lines of text, or the description alone.
 */
#include "plan_preview.h"

#include "decoded_text.h"
#include "error_text.h"
#include "file_peek.h"
#include "file_table.h"
#include "plan_model.h"
#include "user_name.h"
#include "visible_path.h"

#include <QBuffer>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zembra::window {

namespace {

QString ownerText(uid_t uid) {
    if (const auto name = fs::userName(uid))
        return decodedText(*name);
    return QString::number(uid);
}

// The three texts go into one arg call, which replaces the markers in a single pass, so a path
// that itself contains %2 is left as it is. Nanoseconds are cut to milliseconds for Qt.
QString aboutText(const FileTable& table, const FileRec& r) {
    return QStringLiteral("%1\n%2 バイト、%3")
        .arg(decodedText(visiblePath(table.FullPath(r))), byteCountText(r.Size()),
             QDateTime::fromMSecsSinceEpoch(r.id.mtimeNs / 1'000'000)
                 .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

// A picture's bytes, when Qt knows their format by their start.
bool looksLikePicture(const std::string& head) {
    QByteArray bytes = QByteArray::fromRawData(head.data(), static_cast<qsizetype>(head.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

// Text is what holds no NUL byte in its first bytes.
bool looksLikeText(std::string_view head) {
    return head.substr(0, 8192).find('\0') == std::string_view::npos;
}

// For two lines of a, b and c, each a letter and a line break, end goes 0, 2, 4 and the first four
// bytes are returned. With fewer breaks than lines, the whole head is.
QString firstLines(std::string_view head, int lines) {
    std::size_t end = 0;
    for (int n = 0; n < lines; ++n) {
        const std::size_t lineEnd = head.find('\n', end);
        if (lineEnd == std::string_view::npos)
            return decodedText(head);
        end = lineEnd + 1;
    }
    return decodedText(head.substr(0, end));
}

} // namespace

FilePreview::FilePreview(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, this));
    about = new QLabel(this);
    about->setWordWrap(true);
    about->setTextFormat(Qt::PlainText);
    layout->addWidget(about);
    text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text, 1);
    picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    // A label otherwise asks for at least its pixmap's size, and a large picture would keep the
    // window from shrinking.
    picture->setMinimumSize(1, 1);
    layout->addWidget(picture, 1);
    clear();
}

void FilePreview::clear() {
    about->clear();
    text->clear();
    text->hide();
    picture->clear();
    picture->hide();
}

void FilePreview::showFile(const FileTable& table, const FileRec& r) {
    clear();
    const QString what = aboutText(table, r);
    FilePeek peek = peekScannedFile(table, r, kPreviewTextBytes);
    // The second read replaces peek, its state included, so the switch must come after it. A
    // picture over the limit is not read again, stays partial and so is not decoded below.
    if (peek.state == FilePeek::State::Read && !peek.whole && looksLikePicture(peek.head) &&
        static_cast<std::size_t>(r.Size()) <= kPreviewPictureBytes)
        peek = peekScannedFile(table, r, kPreviewPictureBytes);
    switch (peek.state) {
    case FilePeek::State::Changed:
        about->setText(what +
                       QStringLiteral("\n検索のあとで変わったファイルです。中身は読みません。"));
        return;
    case FilePeek::State::Failed:
        about->setText(what + QLatin1Char('\n') +
                       decodedText(errorBoxText(EInOutError(peek.error))));
        return;
    case FilePeek::State::Read:
        break;
    }
    about->setText(what + QStringLiteral("、所有者 ") + ownerText(peek.owner));
    if (peek.whole && looksLikePicture(peek.head)) {
        QImage image;
        if (image.loadFromData(reinterpret_cast<const uchar*>(peek.head.data()),
                               static_cast<int>(peek.head.size()))) {
            // A label not yet laid out may be tiny, hence the floor of 160 by 120. In a label of
            // 400 by 400, an 800 by 600 picture becomes 400 by 300, while one of 100 by 50 keeps
            // its size.
            const QSize room(std::max(picture->width(), 160), std::max(picture->height(), 120));
            picture->setPixmap(QPixmap::fromImage(
                image.size().boundedTo(room) == image.size()
                    ? image
                    : image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            picture->show();
            return;
        }
    }
    // A picture that failed to decode gets here too. An empty file passes as text and shows an
    // empty box.
    if (looksLikeText(peek.head)) {
        text->setPlainText(firstLines(peek.head, kPreviewLines));
        text->show();
    }
}

PlanPreview::PlanPreview(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    selected = new FilePreview(QStringLiteral("選んだファイル"), this);
    kept = new FilePreview(QStringLiteral("残すファイル"), this);
    layout->addWidget(selected, 1);
    layout->addWidget(kept, 1);
}

void PlanPreview::showFiles(const FileTable& table, const FileRec& chosen, const FileRec& copy) {
    selected->showFile(table, chosen);
    kept->showFile(table, copy);
}

} // namespace zembra::window
