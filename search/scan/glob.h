#pragma once

#include <optional>
#include <string_view>

namespace zembra {

// Shell wildcards on one name, as fnmatch(3) reads them without flags:
//
//   *       any run of characters, the empty one too; a leading dot is no exception
//   ?       one character
//   [...]   one character of the set: characters, ranges such as a-z (by code point), and the
//           classes [:alnum:] [:alpha:] [:blank:] [:cntrl:] [:digit:] [:graph:] [:lower:]
//           [:print:] [:punct:] [:space:] [:upper:] [:xdigit:] of the C locale; [!...] or
//           [^...] for one character not in the set; a "]" first in the set stands for itself
//   \c      the character c itself, also inside a set
//
// A character is a well-formed UTF-8 sequence, or else a single byte, so that a name that is
// not UTF-8 still matches by its bytes. Letter case counts. No locale is read: every thread
// and both front ends read a pattern alike.
enum class GlobFault {
    UnclosedSet,       // a "[" without its "]" (write "\[" for the character)
    UnknownClass,      // "[:name:]" with another name, or the "[=" and "[." forms
    TrailingBackslash, // a "\" with nothing after it
};

// What is wrong with a pattern, or nothing when globMatches may take it.
std::optional<GlobFault> globFault(std::string_view pattern);

// Whether `name` matches `pattern`; `pattern` has no globFault.
bool globMatches(std::string_view pattern, std::string_view name);

} // namespace zembra
