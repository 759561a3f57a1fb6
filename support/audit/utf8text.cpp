/*
 * Converts between wide strings, where each wchar_t holds one code point, and UTF-8 bytes.
 * Encoding writes one to four bytes per code point and turns surrogates and values above U+10FFFF
 * into U+FFFD. Decoding copies runs of ASCII whole and checks each multibyte sequence's lead byte,
 * continuation bytes, length and range. A bad sequence gives one U+FFFD, and decoding goes on at
 * the next byte. A sequence cut off at the end gives one U+FFFD and stops.
 */
#include "utf8text.h"

#include <cwchar>
#include <type_traits>

static_assert(sizeof(wchar_t) == 4, "wide text holds whole code points");

namespace aldoven {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isCharacter(char32_t c)
{
    // Surrogate halves (D800 to DFFF) and anything above 10FFFF are not characters.
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void append(std::string& out, char32_t c)
{
    if (!isCharacter(c))
        c = kReplacement;
    // Example: U+00E9 is below 0x800, so it becomes C3 A9: 0xC0 | (0xE9 >> 6) is 0xC3, and 0x80 |
    // (0xE9 & 0x3F) is 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string toUtf8(const wchar_t* text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text)
        append(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(*text)));
    return out;
}

std::string toUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text)
        append(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w)));
    return out;
}

std::wstring fromUtf8(const char* bytes, size_t length)
{
    std::wstring out;
    fromUtf8(bytes, length, out);
    return out;
}

void fromUtf8(const char* bytes, size_t length, std::wstring& out)
{
    out.clear();
    if (!bytes)
        return;
    // Never more characters than bytes.
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + length;
    while (p < end) {
        // A run of ASCII (most stored text) is taken whole.
        const auto* run = p;
        while (run < end && *run < 0x80)
            ++run;
        if (run != p) {
            out.append(p, run);
            p = run;
            continue;
        }
        const unsigned char b = *p;
        int extra;
        char32_t c;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if (b >= 0xC2 && b < 0xE0) {
            c = b & 0x1F;
            extra = 1;
        } else if (b >= 0xE0 && b < 0xF0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xF0 && b < 0xF5) {
            c = b & 0x07;
            extra = 3;
        } else {
            out += static_cast<wchar_t>(kReplacement);
            ++p;
            continue;
        }
        // Example: E2 82 as the last two bytes needs 3 bytes but has 2, so one U+FFFD ends the
        // output.
        if (end - p < extra + 1) {
            // Cut short at the end.
            out += static_cast<wchar_t>(kReplacement);
            break;
        }
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms and values outside Unicode are not characters.
        static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // Example: E0 80 80 decodes to 0, below the 0x800 minimum for three bytes, and ED A0 80
        // decodes to D800. Either one gives U+FFFD and advances by a single byte, so a valid
        // sequence starting inside it is still read.
        if (!ok || c < kMin[extra] || !isCharacter(c)) {
            out += static_cast<wchar_t>(kReplacement);
            ++p;
            continue;
        }
        out += static_cast<wchar_t>(c);
        p += extra + 1;
    }
}

std::wstring fromUtf8(const std::string& bytes)
{
    return fromUtf8(bytes.data(), bytes.size());
}

}  // namespace aldoven
