#pragma once

#include <QComboBox>

#include <string>
#include <string_view>
#include <vector>

namespace zembra::window {

// A mounted file system as the drive selector offers it.
struct Mount {
    std::string root; // mount point, as bytes
    QString label;    // volume name, may be empty
};

// Index of the mount whose root holds `dir` most closely (the longest root that is `dir`
// or one of its ancestors), or -1 when none does.
int mountHolding(const std::vector<Mount>& mounts, std::string_view dir);

// The drive selector: the mounted file systems, each shown with its mount point and volume
// name. Each mount remembers the directory last shown on it, which a pick returns to.
class DriveComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DriveComboBox(QWidget* parent);

    // Lists the given mounts in place of the present ones.
    void setMounts(std::vector<Mount> mounts);
    // The ready, valid mounted file systems of this machine.
    static std::vector<Mount> mountedVolumes();

    // Shows the mount that holds `dir` and remembers `dir` as last shown there. Emits no
    // signal: only a pick by the user is reported.
    void followDirectory(std::string_view dir);

    // Whether the mount shown is the one that holds `dir` most closely.
    bool shows(std::string_view dir) const;
    // Root of the mount shown, empty when none is.
    std::string Drive() const;
    // Where the directory list goes when the mount shown is picked: the directory last
    // shown on it, else its root.
    std::string directoryToShow() const;

  private:
    std::vector<Mount> mounts_;
    std::vector<std::string> lastShown_;
};

} // namespace zembra::window
