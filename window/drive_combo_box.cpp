/*
 * Lists the mounted file systems and remembers for each the directory last shown on it. The
 * entries, mounts_ and lastShown_ share one order, so the current index serves all three.
 * followDirectory() selects the mount holding a directory and records that directory, which
 * directoryToShow() returns when the mount is chosen again.
 */
#include "drive_combo_box.h"

#include "decoded_text.h"

#include <QFile>
#include <QSignalBlocker>
#include <QStorageInfo>

#include <algorithm>

namespace zembra::window {

namespace {

// A common prefix is not enough: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab". The root "/" already
// ends in the separator.
bool holds(std::string_view root, std::string_view dir) {
    if (!dir.starts_with(root))
        return false;
    return dir.size() == root.size() || root.ends_with('/') || dir[root.size()] == '/';
}

QString mountText(const Mount& m) {
    QString text = decodedText(m.root);
    if (!m.label.isEmpty())
        text += QStringLiteral("  [") + m.label + QLatin1Char(']');
    return text;
}

} // namespace

// Mounts nest, so the longest matching root wins: with "/" and "/home", "/home/u" belongs to
// "/home". Returns -1 when no root matches.
int mountHolding(const std::vector<Mount>& mounts, std::string_view dir) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(mounts.size()); ++i) {
        const std::string& root = mounts[static_cast<std::size_t>(i)].root;
        if (holds(root, dir) &&
            (best < 0 || root.size() > mounts[static_cast<std::size_t>(best)].root.size()))
            best = i;
    }
    return best;
}

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

std::vector<Mount> DriveComboBox::mountedVolumes() {
    std::vector<Mount> mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            mounts.push_back({QFile::encodeName(volume.rootPath()).toStdString(), volume.name()});
    }
    std::sort(mounts.begin(), mounts.end(),
              [](const Mount& a, const Mount& b) { return a.root < b.root; });
    return mounts;
}

void DriveComboBox::setMounts(std::vector<Mount> mounts) {
    // Clearing and refilling move the current index, which must not pass for a choice by the user.
    const QSignalBlocker blocker(this);
    mounts_ = std::move(mounts);
    lastShown_.assign(mounts_.size(), std::string());
    clear();
    for (const Mount& m : mounts_)
        addItem(mountText(m));
}

void DriveComboBox::followDirectory(std::string_view dir) {
    const int index = mountHolding(mounts_, dir);
    if (index < 0)
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    lastShown_[static_cast<std::size_t>(index)] = std::string(dir);
}

bool DriveComboBox::shows(std::string_view dir) const {
    // Without the first test, no selection and no matching mount would compare equal, both being
    // -1.
    return currentIndex() >= 0 && mountHolding(mounts_, dir) == currentIndex();
}

std::string DriveComboBox::Drive() const {
    const int index = currentIndex();
    return index < 0 ? std::string() : mounts_[static_cast<std::size_t>(index)].root;
}

std::string DriveComboBox::directoryToShow() const {
    const int index = currentIndex();
    if (index < 0)
        return {};
    const std::string& last = lastShown_[static_cast<std::size_t>(index)];
    // Empty until followDirectory() has recorded a directory for this mount; its root stands in.
    return last.empty() ? mounts_[static_cast<std::size_t>(index)].root : last;
}

} // namespace zembra::window
