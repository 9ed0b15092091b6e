/*
 * Tells whether a text names a file of the table, either as part of its full path or as an
 * exclusion pattern. For a pattern, names() first asks namesDir about the directories above the
 * file, then tests the file's own name. Answers are kept per directory in vectors sized once by
 * the constructor, so a directory added to the table later would index past their end. Since
 * names() also writes these caches and path_, threads cannot share one filter without locking.
 */
#include "path_filter.h"

#include <algorithm>

namespace zembra {

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool holdsIgnoringCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return asciiLower(a) == asciiLower(b); }) != text.end();
}

} // namespace

bool PathFilter::isPattern(std::string_view text) {
    return text.find_first_of("*?[\\") != std::string_view::npos;
}

std::optional<Exclusions::Fault> PathFilter::fault(std::string_view text) {
    if (!isPattern(text))
        return std::nullopt;
    Exclusions probe;
    return probe.add(text);
}

PathFilter::PathFilter(const FileTable& table, std::string_view text)
    : table_(table), text_(text), pattern_(isPattern(text)) {
    if (pattern_) {
        exclusions_.add(text);
        dirs_.assign(table.dirs.size(), Below::Unknown);
        if (exclusions_.readsPaths())
            inDirs_.resize(table.dirs.size());
    }
}

std::string PathFilter::relativePath(std::uint32_t d) const {
    std::string path;
    const std::vector<std::uint32_t> chain = table_.dirs.chain(d);
    // chain[0] is the registered directory, so it is skipped: root, a, b gives "a/b", and the root
    // alone gives "".
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (i > 1)
            path += '/';
        path += table_.dirs.name(chain[i]);
    }
    return path;
}

bool PathFilter::namesDir(std::uint32_t d) {
    if (dirs_[d] != Below::Unknown)
        return dirs_[d] == Below::Named;
    // Down from the registered directory, which is never left out and so never named; no
    // recursion, for a tree of any depth.
    const std::vector<std::uint32_t> chain = table_.dirs.chain(d);
    bool named = false;
    std::string below;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::uint32_t c = chain[i];
        if (i > 0) {
            // A named directory passes its state down without asking the patterns: if build is
            // named in src/build/obj, so is obj.
            if (dirs_[c] == Below::Unknown)
                dirs_[c] = named || Exclusions::InDirectory(exclusions_, below)
                                        .leavesOut(table_.dirs.name(c), true)
                               ? Below::Named
                               : Below::NotNamed;
            if (!below.empty())
                below += '/';
            // Extended only after the test, which needs the parent's path: c in a/b/c is tested in
            // "a/b".
            below += table_.dirs.name(c);
        } else {
            dirs_[c] = Below::NotNamed;
        }
        named = dirs_[c] == Below::Named;
    }
    return named;
}

bool PathFilter::names(const FileRec& r) {
    if (text_.empty())
        return true;
    if (!pattern_) {
        // appendFullPath adds to the string, so the previous file's path must go first.
        path_.clear();
        table_.appendFullPath(path_, r);
        return holdsIgnoringCase(path_, text_);
    }
    if (namesDir(r.dir))
        return true;
    if (!exclusions_.readsPaths())
        return Exclusions::InDirectory(exclusions_, "").leavesOut(table_.name(r), false);
    // Built at the first file looked at here, then reused for the directory's other files.
    if (!inDirs_[r.dir])
        inDirs_[r.dir].emplace(exclusions_, relativePath(r.dir));
    return inDirs_[r.dir]->leavesOut(table_.name(r), false);
}

} // namespace zembra
