#pragma once
// Text placed in HTML or XML: the shell's own pages and the packaging files it writes.

#include <string>
#include <string_view>

namespace halvora {

// `text` made safe as the text of an element or a quoted attribute value, in HTML and in
// XML alike (the apostrophe as a numeric reference, which both read).
inline std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace halvora
