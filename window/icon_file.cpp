// zembra-icon SIZE OUTPUT.png: writes the program's icon at SIZE x SIZE pixels, for the
// icon theme that the desktop's menu reads. Needs no display.

#include "app_icon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUsage = "usage: zembra-icon SIZE OUTPUT.png\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!zembra::window::appIconImage(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "zembra-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
