#pragma once

#include "path_match.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembra {

// What a run leaves out of every registered directory: the files and directories a pattern
// names, and the files outside the size limits. What is left out costs nothing and counts for
// nothing: a directory left out is neither opened nor listed, and a file left out never enters
// the table, so it is neither paired, kept nor removed.
//
// A pattern is shell wildcards (glob.h), matched
//   - against the name of every file and directory below the registered directory when it
//     holds no "/": `*.tmp`, `.git`, `node_modules`;
//   - against the path below the registered directory when it holds a "/" anywhere but at its
//     end: `build/cache`, `src/*/gen`; a "/" first only anchors it there (`/build` is build
//     right below the registered directory, not deeper);
//   - against directories only when it ends in "/": `node_modules/`, `.git/`.
// In a path, "*", "?" and a set never match "/". A whole component "**" matches any number of
// components, none too (`**/cache` is a cache at any depth); a last "/**" matches at least one
// (`cache/**` is everything below cache), so a directory it would empty is not entered at all.
// The registered directory itself is never left out, and nothing outside it is looked at.
//
// Sizes are in bytes, both limits kept: a file smaller than the least or larger than the
// greatest is left out. Directories have no size.
class Exclusions {
  public:
    enum class Fault : std::uint8_t {
        Empty,             // nothing but "/"
        EmptyComponent,    // "a//b"
        DotComponent,      // "." or ".." as a component: no listed path holds one
        UnclosedSet,       // a "[" without its "]"
        UnknownClass,      // "[:name:]" of no class, or "[=" and "[."
        TrailingBackslash, // a "\" with nothing after it
        ControlCharacter,  // a TAB, line end or other control character: typed by mistake
        TrailingSpace,     // a space last, unseen (write "\ " for a name that ends in one)
        SizesCross,        // the least size above the greatest
        NameTooLong,       // a component that only a name longer than any name can match
    };

    // Adds a pattern, or says what is wrong with it and adds nothing.
    std::optional<Fault> add(std::string_view pattern);
    // Sets the limits (nothing: no limit), or says that they cross and changes nothing.
    std::optional<Fault> limitSizes(std::optional<std::uint64_t> least,
                                    std::optional<std::uint64_t> greatest);

    // Whether anything at all is left out: without, a scan looks at nothing here.
    bool any() const { return !patterns_.empty() || least_ || greatest_; }
    // Whether a pattern reads paths, so that a scan must know each directory's.
    bool readsPaths() const { return readsPaths_; }

    // The patterns as given, in order, and the limits.
    const std::vector<std::string>& patterns() const { return texts_; }
    std::optional<std::uint64_t> leastSize() const { return least_; }
    std::optional<std::uint64_t> greatestSize() const { return greatest_; }

    bool sizeFits(std::uint64_t size) const {
        return (!least_ || size >= *least_) && (!greatest_ || size <= *greatest_);
    }

    // The path below the registered directory of subdirectory `name` of `dir`, for its
    // InDirectory; empty when no pattern reads paths, so that a scan keeps none.
    std::string pathOf(std::string_view dir, std::string_view name) const;

    // The patterns in one directory, whose path below the registered directory is `dir` ("" for
    // the registered directory itself), for the entries of its listing.
    class InDirectory {
      public:
        InDirectory(const Exclusions& exclusions, std::string_view dir);
        bool leavesOut(std::string_view name, bool isDir);

      private:
        const Exclusions& exclusions_;
        std::string path_;
        std::size_t dirLength_;
    };

  private:
    struct Pattern {
        std::vector<PatternComponent> components; // one for a pattern on names
        // How many lead up to a last "/**" (all when there is none): what names a directory
        // whose every entry the pattern leaves out.
        std::size_t named = 0;
        bool byPath = false;
        bool dirsOnly = false; // it ended in a slash

        // Whether the pattern may name an entry of this kind at all.
        bool appliesTo(bool isDir) const { return isDir || !dirsOnly; }
    };

    static bool matchesPath(const Pattern& p, std::string_view path, bool isDir);

    std::vector<Pattern> patterns_;
    std::vector<std::string> texts_;
    bool readsPaths_ = false;
    std::optional<std::uint64_t> least_, greatest_;
};

// The first pattern that begins with the path of a registered directory, `/home/me/src/build`
// for the directory /home/me/src: read below that directory, it would name
// /home/me/src/home/me/src/build, never what it says. Its index, or nothing.
std::optional<std::size_t> patternNamingADirectory(const Exclusions& exclusions,
                                                   const std::vector<std::string>& dirs);

// A size as the options take it: decimal digits, then nothing (bytes) or one of K, M, G (or
// k, m, g) for 1024, 1024² and 1024³ bytes. Nothing when it is no size or too large.
std::optional<std::uint64_t> parseSize(std::string_view text);

} // namespace zembra
