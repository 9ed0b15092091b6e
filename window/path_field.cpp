#include "path_field.h"

#include "utf8.h"

#include <algorithm>
#include <cstddef>

namespace zembra::window {

namespace {

// Appends the units of one character and its bytes; the bytes stand at the first unit.
void appendCharacter(QString& text, std::vector<std::string>& unitBytes, const QString& units,
                     std::string bytes) {
    text.append(units);
    unitBytes.push_back(std::move(bytes));
    unitBytes.resize(unitBytes.size() + static_cast<std::size_t>(units.size()) - 1);
}

// The units from..to of `text` as UTF-8, one entry per unit.
void appendTyped(const QString& text, qsizetype from, qsizetype to,
                 std::vector<std::string>& unitBytes) {
    for (qsizetype i = from; i < to; ++i) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < to && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        unitBytes.push_back(character.toStdString());
        if (pair) {
            unitBytes.emplace_back();
            ++i;
        }
    }
}

} // namespace

PathField::PathField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &PathField::takeEdit);
}

void PathField::setPath(std::string_view bytes) {
    // Each byte that starts no well-formed character shows as one replacement character
    // and keeps its own value.
    QString text;
    std::vector<std::string> unitBytes;
    while (!bytes.empty()) {
        char32_t c = 0;
        const auto length = static_cast<std::size_t>(utf8SequenceAt(bytes, 0, c));
        const std::string_view piece = bytes.substr(0, length == 0 ? 1 : length);
        const QString units = length == 0 ? QString(QChar::ReplacementCharacter)
                                          : QString::fromUtf8(piece.data(), piece.size());
        appendCharacter(text, unitBytes, units, std::string(piece));
        bytes.remove_prefix(piece.size());
    }
    shown_ = text;
    unitBytes_ = std::move(unitBytes);
    setText(shown_);
}

void PathField::takeEdit(const QString& now) {
    // Every edit of a line changes one stretch of it (typing, deleting, pasting over a
    // selection): what stands before and after that stretch keeps its bytes.
    const qsizetype shorter = std::min(shown_.size(), now.size());
    qsizetype head = 0;
    while (head < shorter && shown_.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           shown_.at(shown_.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    // A surrogate pair is kept or retyped whole.
    if (head > 0 && now.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && now.at(now.size() - tail).isLowSurrogate())
        --tail;

    std::vector<std::string> unitBytes(unitBytes_.begin(), unitBytes_.begin() + head);
    appendTyped(now, head, now.size() - tail, unitBytes);
    unitBytes.insert(unitBytes.end(), unitBytes_.end() - tail, unitBytes_.end());
    unitBytes_ = std::move(unitBytes);
    shown_ = now;
}

std::string PathField::path() const {
    std::string bytes;
    for (const std::string& unit : unitBytes_)
        bytes += unit;
    return bytes;
}

} // namespace zembra::window
