/*
 * Wraps text in double quotes and escapes quote, backslash and the three common whitespace
 * controls in both forms.
 */
#include "engine/QuotedText.h"

#include <cstdio>

namespace quotedtext {

std::string Quoted(const std::string& utf8, TForm form) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 && form == TForm::Json) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

}  // namespace quotedtext
