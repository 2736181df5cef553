// Text from outside made safe for an HTML document: bytes taken as UTF-8
// (what is not UTF-8 shown as U+FFFD), escaped for element text and quoted
// attribute values alike, and path bytes percent-encoded for a URL.
#pragma once

#include <string>
#include <string_view>

namespace vardomel::html {

// Each byte sequence that is not UTF-8 becomes U+FFFD, one for each maximal
// part of a sequence, as browsers decode (and Python's "replace").
std::string validUtf8(std::string_view bytes);

// For element text and double- or single-quoted attribute values: the
// text as valid UTF-8, with & < > " ' and every control character (C0 and
// DEL, tabs and line ends included) as character references, so that none
// can end the text or the attribute and each comes back exactly.
std::string escaped(std::string_view bytes);

// A relative URL path: every byte but letters, digits, "-._~" and "/"
// percent-encoded, so that no name can carry a scheme (":"), a query, a
// fragment, a backslash or a byte the URL would change.
std::string percentEncoded(std::string_view path);

}  // namespace vardomel::html
