#include "path_field.h"

#include <algorithm>
#include <cstddef>

namespace zembra::window {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when there is
// none (a stray byte, an overlong form, a surrogate, a value beyond U+10FFFF, a cut end).
std::size_t sequenceLength(std::string_view bytes) {
    const auto at = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(at(i)))
            return 0;
    }
    const unsigned char second = at(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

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
        const std::size_t length = sequenceLength(bytes);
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
