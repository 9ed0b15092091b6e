// A file name may hold any byte but "/" and NUL. The report shows every path so that no name
// can forge a line or drive a terminal, and so that two paths never read the same.

#include "run.h"
#include "tree_fixture.h"
#include "utf8.h"
#include "visible_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::ScannedTree;

TEST(VisiblePath, APathWithoutControlBytesIsShownExactly) {
    for (std::string_view path : {"/a/b.txt", "/a/\\x0A", "/it's/a \"name\"", "/ﾌｧｲﾙ/名前",
                                  "/bad\xFF\xFEutf8", "//x", "/$'x'"}) {
        EXPECT_EQ(visiblePath(path), path);
    }
}

TEST(VisiblePath, ControlBytesAreQuotedAsTheShellReadsThem) {
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"/a\nb", "$'/a\\nb'"},
        {"/a\r\n\t\x1B[8m", "$'/a\\r\\n\\t\\e[8m'"},
        {"/\x01\x1F\x7F", "$'/\\x01\\x1F\\x7F'"},
        {"/it's\\\n", "$'/it\\'s\\\\\\n'"},
        {"$'x'", "$'$\\'x\\''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visiblePath(c.path), c.shown);
}

std::string bashReads(const std::string& word) {
    test::TempDir tmp;
    test::writeFile(tmp / "say", "printf %s " + word);
    std::FILE* p = ::popen(("bash " + tmp / "say").c_str(), "r");
    if (p == nullptr)
        return "(no bash)";
    std::string out;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(VisiblePath, BashReadsTheQuotedFormBackIntoThePathsBytes) {
    for (const std::string path : {"/doc」を消去しました\r\n「report」を消去しました\r\n「",
                                   "/a\\x0A\n'q'\x1B\x7F\x01z", "/\xC3\n\xA9"}) {
        EXPECT_EQ(bashReads(visiblePath(path)), path);
    }
}

// Reads a shown path back; the quoted form as its documentation says.
std::string readBack(const std::string& shown) {
    if (!shown.starts_with("$'"))
        return shown;
    std::string out;
    for (std::size_t i = 2; i + 1 < shown.size(); ++i) {
        if (shown[i] != '\\') {
            out += shown[i];
            continue;
        }
        const char e = shown[++i];
        const std::string_view letters = "abtnvfre", bytes = "\a\b\t\n\v\f\r\x1B";
        if (e == 'x') {
            out += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (const auto at = letters.find(e); at != std::string_view::npos) {
            out += bytes[at];
        } else {
            out += e;
        }
    }
    return out;
}

TEST(VisiblePath, NoTwoPathsReadTheSameAndNoneShowsAControlByte) {
    std::mt19937 random(7);
    const std::string alphabet = std::string("/\\'$xa\n\r\x1B\x7F\x01\t\xE3\x80\x8C", 15);
    for (int n = 0; n < 20000; ++n) {
        std::string path = "/";
        for (int len = static_cast<int>(random() % 12); len > 0; --len)
            path += alphabet[random() % alphabet.size()];
        const std::string shown = visiblePath(path);
        ASSERT_EQ(readBack(shown), path);
        ASSERT_TRUE(std::none_of(shown.begin(), shown.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) << shown;
    }
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// U+0080-U+009F are controls too (U+009B is CSI to some terminals); every other character,
// whatever its bytes (a Japanese name's are 0x80-0x9F often), and every byte that starts no
// UTF-8 character (a Shift-JIS name's) are shown as they are, and bash reads every form back.
TEST(VisiblePath, C1ControlsAreQuotedAndEveryOtherCharacterIsShownAsItIs) {
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"/a\xC2\x9B"
         "2J",
         "$'/a\\xC2\\x9B2J'"},
        {"/\xC2\x80\xC2\x85\xC2\x9F", "$'/\\xC2\\x80\\xC2\\x85\\xC2\\x9F'"},
        {"/\x82\xa0\xC2\x9B", "$'/\x82\xa0\\xC2\\x9B'"},
        {"/\xC2\xA0\xC2\x9B", "$'/\xC2\xA0\\xC2\\x9B'"},
        {"/\xE3\x80\x8C\xC2\x9B", "$'/「\\xC2\\x9B'"},
        {"/x\x9By\xC2\x9B", "$'/x\x9By\\xC2\\x9B'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visiblePath(c.path), c.shown);
        EXPECT_EQ(bashReads(visiblePath(c.path)), c.path);
    }
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string path = "/" + utf8(c) + "ファイル名「消去」ー";
        ASSERT_EQ(visiblePath(path) == path, c > 0x9F) << std::hex << static_cast<unsigned>(c);
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string path = "/\x82\xa0" + std::string(1, static_cast<char>(b)) + "x";
        ASSERT_EQ(visiblePath(path), path) << b;
    }
    // Any mix of these bytes reads back, and what is shown holds no C1 control.
    std::mt19937 random(9);
    const std::string alphabet = "/\\'x\xC2\x9B\x80\x9F\xA0\xE3\x83\xBC\x1B";
    for (int n = 0; n < 20000; ++n) {
        std::string path = "/";
        for (int len = static_cast<int>(random() % 10); len > 0; --len)
            path += alphabet[random() % alphabet.size()];
        const std::string shown = visiblePath(path);
        ASSERT_EQ(readBack(shown), path);
        for (std::size_t i = 0; i < shown.size();) {
            char32_t c = 0;
            const int length = utf8SequenceAt(shown, i, c);
            ASSERT_TRUE(length == 0 || c < 0x80 || c > 0x9F) << shown;
            i += length == 0 ? 1 : static_cast<std::size_t>(length);
        }
    }
}

// A name that would forge a deletion of another file, and one that would hide every later
// line on a terminal: the report still holds one pair line and one deletion line, each
// naming the real path, and no control byte outside the line ends.
TEST(VisiblePath, NamesCannotForgeReportLines) {
    for (const std::string name :
         {"doc」を消去しました\r\n「report」を消去しました\r\n「", "\x1B[8mx"}) {
        ScannedTree tree({{"A/" + name, "same"}, {"B/" + name, "same"}}, {"B"});
        RecordingDisplay display;

        tree.searchAndRemove(CheckMode::Strict, display);

        ASSERT_EQ(display.lines.size(), 2u);
        EXPECT_EQ(display.lines[0], test::pairText(visiblePath(tree / ("A/" + name)),
                                                   visiblePath(tree / ("B/" + name))));
        EXPECT_EQ(display.lines[1], test::deletionText(visiblePath(tree / ("B/" + name))));
        for (const auto& line : display.lines)
            EXPECT_EQ(line.find_first_of("\r\n\x1B"), std::string::npos) << line;
        EXPECT_TRUE(test::exists(tree / ("A/" + name)));
    }
}

} // namespace
} // namespace zembra
