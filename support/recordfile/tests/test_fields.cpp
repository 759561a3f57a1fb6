// Field text conversions and the number formatters.
#include "ztest.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <memory>

using namespace zt;

// Each case gives a text, a width and a count of decimals, and then either the expected field or
// nullptr with the refusal's detail number. Accepted numbers are right-justified and blank-padded,
// and extra decimals are cut rather than rounded. For example, "-3.14159" at width 8 with 3
// decimals gives "  -3.141", and "12.7" with no decimals gives "  12".
TEST(FieldText, AtofldCases)
{
    struct Case {
        const char* text;
        int width, decimals;
        const char* field;   // nullptr: refused, field untouched
        int detail = 0;      // of a refusal
    };
    const Case cases[] = {
        {"12.5", 8, 2, "   12.50"},
        {"-3.14159", 8, 3, "  -3.141"},
        {"0", 5, 2, " 0.00"},
        {"12.7", 4, 0, "  12"},
        {"1234567", 5, 0, nullptr, 903},
        {"12", 4, 2, nullptr, 903},
        {"  +42", 6, 1, "  42.0"},
        {"-0.00", 6, 2, "  0.00"},
        {"000", 3, 0, "  0"},
        {"-", 4, 0, "   0"},
        {"+", 4, 1, " 0.0"},
        {"007.25", 7, 1, "    7.2"},
        {"0.5", 5, 2, " 0.50"},
        {"00.5", 5, 2, " 0.50"},
        {"-0.5", 5, 2, "-0.50"},
        {"-007", 5, 0, " -007"},
        {"5.", 5, 2, " 5.00"},
        {"99999", 5, 0, "99999"},
        {"12345", 8, 2, "12345.00"},
        {"123456", 8, 2, nullptr, 903},
        {"", 5, 0, nullptr, 902},
        {"    ", 5, 0, nullptr, 902},
        {"1.2.3", 8, 2, nullptr, 902},
        {"--1", 5, 0, nullptr, 902},
        {"++1", 5, 0, nullptr, 902},
        {"-.5", 5, 2, nullptr, 902},
        {".5", 5, 2, nullptr, 902},
        {"12 ", 5, 0, nullptr, 902},
        {"\t12", 5, 0, nullptr, 902},
        {"1x", 5, 0, nullptr, 902},
        {"1-", 5, 0, nullptr, 902},
        {"-+1", 5, 0, nullptr, 902},
        {"+-5", 4, 0, "  -5"},
        {"7", 0, 0, nullptr, 901},
        {"7", 5, -1, nullptr, 901},
        {"7", 3, 2, nullptr, 901},   // width below decimals + 2
    };
    for (const auto& c : cases) {
        char field[40];
        // Filling the field with '#' makes every byte the call did not write visible, inside and
        // past the width.
        std::memset(field, '#', sizeof field);
        int rc = dBatofld(c.text, c.width, c.decimals, field);
        if (c.field) {
            EXPECT_EQ(rc, 0) << '"' << c.text << '"';
            EXPECT_EQ(std::string(field, size_t(c.width)), c.field) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(rc, 1) << '"' << c.text << '"';
            EXPECT_EQ(dBerrno(), c.detail) << '"' << c.text << '"';
            // On a refusal all 40 bytes must still be '#', so a refused call writes nothing at
            // all.
            EXPECT_EQ(std::string(field, sizeof field), std::string(sizeof field, '#'))
                << "field untouched for \"" << c.text << '"';
        }
        // The byte at the width stays '#', so an accepted field carries no terminator. When the
        // width is not positive, byte 0 is checked instead.
        EXPECT_EQ(field[c.width > 0 ? c.width : 0], '#') << "nothing past the width";
    }
}

TEST(FieldText, AtofldLooksAtSixtyFourCharacters)
{
    char field[80];
    // Sixty blanks and "1234" make 64 characters, which are read. One more blank makes 65, and the
    // same digits are then refused with 902.
    std::string t64 = std::string(60, ' ') + "1234";
    EXPECT_EQ(dBatofld(t64.c_str(), 6, 0, field), 0);
    EXPECT_EQ(std::string(field, 6), "  1234");
    std::string t65 = std::string(61, ' ') + "1234";
    EXPECT_EQ(dBatofld(t65.c_str(), 6, 0, field), 1);
    EXPECT_EQ(dBerrno(), 902);
}

TEST(FieldText, FldtoaSkipsLeadingBlanks)
{
    char text[16] = "untouched";
    // Leading blanks are skipped and the rest is copied with a terminator, so "   AB" of length 5
    // gives "AB". Trailing blanks are kept.
    EXPECT_EQ(dBfldtoa("   AB", 5, text), 0);
    EXPECT_STREQ(text, "AB");
    EXPECT_EQ(dBfldtoa(" A B  ", 6, text), 0);
    EXPECT_STREQ(text, "A B  ") << "trailing blanks stay";
    std::strcpy(text, "untouched");
    // An all-blank field is refused with 802, and a length of 0 or below with 801. In both cases
    // the text keeps its old contents.
    EXPECT_EQ(dBfldtoa("     ", 5, text), 1);
    EXPECT_EQ(dBerrno(), 802);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(dBfldtoa("AB", 0, text), 1);
    EXPECT_EQ(dBerrno(), 801);
    EXPECT_EQ(dBfldtoa("AB", -3, text), 1);
    EXPECT_EQ(dBerrno(), 801);
    EXPECT_STREQ(text, "untouched");
}

// A null pointer is refused with 391, as by every other function.
TEST(FieldText, NullPointersSetTheDetailNumber)
{
    char text[16] = "untouched";
    char field[8];
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"dBfldtoa field", [&] { return dBfldtoa(nullptr, 5, text); }},
        {"dBfldtoa text", [&] { return dBfldtoa("AB", 2, nullptr); }},
        {"dBatofld text", [&] { return dBatofld(nullptr, 5, 0, field); }},
        {"dBatofld field", [&] { return dBatofld("12", 5, 0, nullptr); }},
    };
    for (const Case& c : cases) {
        // A refused "x" first sets detail 902. Seeing 391 afterwards shows that the null-pointer
        // call set it itself rather than leaving an older number.
        EXPECT_EQ(dBatofld("x", 5, 0, field), 1) << "a different detail first";
        EXPECT_EQ(c.call(), 1) << c.what;
        EXPECT_EQ(dBerrno(), 391) << c.what;
    }
    EXPECT_STREQ(text, "untouched");
}

TEST(FieldText, StrcpyJustifies)
{
    char f[8];
    std::memset(f, '#', sizeof f);
    // 'r' and 'R' right-justify, keeping the rightmost characters of a longer source, so "ABCDE"
    // in 3 gives "CDE". Any other letter left-justifies and pads with trailing blanks. The byte
    // past the width stays '#'.
    dBstrcpy(f, 'r', 3, "ABCDE");
    EXPECT_EQ(std::string(f, 4), "CDE#");
    dBstrcpy(f, 'l', 3, "ABCDE");
    EXPECT_EQ(std::string(f, 4), "ABC#");
    dBstrcpy(f, 'R', 5, "AB");
    EXPECT_EQ(std::string(f, 6), "   AB#");
    dBstrcpy(f, 'x', 5, "AB");
    EXPECT_EQ(std::string(f, 6), "AB   #");
}

TEST(NumberText, Ftoa)
{
    char t[40];
    EXPECT_STREQ(ftoa(7, t, 0), "7");
    // A count of -1 gives six decimals.
    EXPECT_STREQ(ftoa(1234.5678, t, -1), "1234.567800");
    EXPECT_STREQ(ftoa(-2.5, t, 2), "-2.50");
    EXPECT_STREQ(ftoa(0.125, t, 1), "0.1") << "printf rounding, half to even on the binary value";
    // 1e40 with 2 decimals would print 41 digits and ".00", but only the first 31 characters are
    // kept.
    EXPECT_STREQ(ftoa(1e40, t, 2), "1000000000000000030378602842700") << "cut to 31 characters";
    EXPECT_EQ(std::strlen(ftoa(-1.5e300, t, 10)), 31u);
    EXPECT_STREQ(ftoa(std::nan(""), t, 0), "nan");
}

// The buffers the header asks for: 32 bytes for ftoa, 37 for etoa and
// gtoa (31 characters of number, an exponent of up to 5, the NUL). Heap
// blocks of exactly that size, so that a byte past them is a finding.
TEST(NumberText, BuffersOf32And37BytesHoldTheLongestTexts)
{
    struct Case {
        char kind;
        double value;
        int n;
        size_t length;
    };
    // Each length is the longest one expected. For example, 'e' -1.25e-300 with 40 digits gives 31
    // characters of mantissa plus "e-300", which is 36, and 9.99e307 gives 35 with its "e307".
    const Case cases[] = {
        {'f', -1.5e300, 10, 31}, {'f', 1e-300, 99, 31},   {'f', -0.0, 40, 31},
        {'e', -1.25e-300, 40, 36}, {'e', 9.99e307, 40, 35}, {'e', -4.9e-324, 40, 36},
        {'g', -1.25e-300, 60, 36}, {'g', -2.5e300, 40, 35}, {'g', 1.0 / 3, 40, 31},
    };
    for (const Case& c : cases) {
        const size_t size = c.kind == 'f' ? 32 : 37;
        // The block is exactly the size the header asks for, so a write past it lands outside the
        // allocation.
        std::unique_ptr<char[]> text(new char[size]);
        if (c.kind == 'f')
            ftoa(c.value, text.get(), c.n);
        else if (c.kind == 'e')
            etoa(c.value, text.get(), c.n);
        else
            gtoa(c.value, c.n, text.get());
        EXPECT_EQ(std::strlen(text.get()), c.length) << c.kind << " " << c.value << ": " << text.get();
    }
}

TEST(NumberText, FormattersIgnoreTheCallersLocale)
{
    std::string why;
    // An empty name means no locale with a decimal comma could be made, and the test is skipped.
    const std::string comma = ks::test::makeCommaLocale(&why);
    if (comma.empty())
        GTEST_SKIP() << "no locale with a decimal comma: " << why;
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_NUMERIC, comma.c_str()), nullptr);
    // The destructor puts the saved LC_NUMERIC back even when a later ASSERT leaves the test
    // early.
    struct Restore {
        std::string locale;
        ~Restore() { std::setlocale(LC_NUMERIC, locale.c_str()); }
    } restore{saved};
    // This confirms the comma locale is in force before the formatters are called.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    char t[40];
    EXPECT_STREQ(ftoa(1.5, t, 2), "1.50");
    EXPECT_STREQ(etoa(1500, t, 1), "1.5e3");
    EXPECT_STREQ(gtoa(0.5, 3, t), "0.500");
    EXPECT_STREQ(gtoa(1234567, 3, t), "1.23e6");
    // The formatters must leave the caller's locale as they found it.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST(NumberText, EtoaAndGtoa)
{
    struct Case {
        char kind;
        double value;
        int n;
        const char* text;
    };
    const Case cases[] = {
        {'e', 0, 2, "0.00e0"},
        {'e', 12345.678, 3, "1.235e4"},
        {'e', 0.00123, 1, "1.2e-3"},
        {'e', -12345.678, 3, "-1.235e4"},
        {'e', 9.9999, 2, "10.00e0"},   // the mantissa is formatted as it comes
        {'e', 1.5e-300, 1, "1.5e-300"},
        {'e', 2.5e-310, 1, "2.5e-310"},   // below the normal numbers
        {'e', -4.9406564584124654e-324, 3, "-4.941e-324"},   // the smallest; was "-infe-324"
        {'e', 42, -1, "4.200000e1"},
        {'g', 123.456, 5, "123.46"},
        {'g', 100, 5, "100"},
        {'g', 0.00001234, 3, "1.23e-5"},
        {'g', 1234567, 3, "1.23e6"},
        {'g', 0, 4, "0"},
        {'g', 0.5, 3, "0.500"},
        {'g', -2.25, 2, "-2.2"},
        {'g', 12.5, 1, "1e1"},   // above `digits` powers of ten: exponent form
        {'g', 5, 0, "5e0"},
        {'g', 7.5, 1, "8"},
        {'g', 123, 0, "1e2"},
    };
    for (const auto& c : cases) {
        char t[48];
        if (c.kind == 'e')
            etoa(c.value, t, c.n);
        else
            gtoa(c.value, c.n, t);
        EXPECT_STREQ(t, c.text) << c.kind << " " << c.value << " " << c.n;
    }
}
