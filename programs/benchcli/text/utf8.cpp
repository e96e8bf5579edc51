#include "programs/benchcli/text/utf8.h"

#include <cstdint>
#include <cstdio>

// The length of the well-formed UTF-8 sequence that starts text[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF), with its code point; 0 when none starts there.
static size_t utf8SequenceAt(const std::string& text, size_t i, uint32_t& codePoint) {
    unsigned char lead = (unsigned char)text[i];
    size_t length;
    uint32_t lowest;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; k++) {
        unsigned char next = (unsigned char)text[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

std::string validUtf8(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = utf8SequenceAt(text, i, codePoint);
        if (length) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            i++;
        }
    }
    return out;
}

std::string printable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = utf8SequenceAt(text, i, codePoint);
        // C0 and C1 controls and DEL steer a terminal; a byte outside UTF-8 may be read as one.
        bool shown = length && codePoint >= 32 && codePoint != 127 && !(codePoint >= 0x80 && codePoint < 0xA0);
        if (shown) {
            out.append(text, i, length);
        } else {
            for (size_t k = 0; k < (length ? length : 1); k++) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\x%02x", (unsigned char)text[i + k]);
                out += escaped;
            }
        }
        i += length ? length : 1;
    }
    return out;
}
