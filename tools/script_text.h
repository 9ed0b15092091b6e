#pragma once

// Names in the reports for scripts, whatever their bytes: each comes back byte for byte from
// what a JSON or CSV reader makes of it.

#include <string>
#include <string_view>

namespace zembra::tools {

// Appends `bytes` as a JSON string, quotes included. Well-formed UTF-8 stands as it is; '"' and
// '\' are escaped, control bytes and DEL written \n, \t, ... or \u00XX. A byte that belongs to
// no well-formed sequence is written \uDCXX, XX its value (0x80-0xFF): the escape of Python's
// "surrogateescape" (PEP 383), so that os.fsencode() of the string read gives the bytes back.
// No UTF-8 encodes U+DC80-U+DCFF, so no name reads as another.
void appendJsonString(std::string& out, std::string_view bytes);

// Appends `bytes` as one field of RFC 4180 CSV: as they are, enclosed in double quotes with
// each double quote doubled when they hold a comma, a double quote, CR or LF (or begin or end
// with a blank, which some readers trim).
void appendCsvField(std::string& out, std::string_view bytes);

} // namespace zembra::tools
