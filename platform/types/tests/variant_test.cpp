/*
 * Checks how the VARIANT helpers VariantClear, VariantCopy, VariantCopyInd and VariantChangeType
 * handle ownership, deep copies and type conversion. Small builders return VARIANTs of one type
 * with their payload set. A Counted object's refs count and gone flag show how many references
 * each helper takes or drops. ksTestFailNextBstrAllocations forces string allocation to fail, to
 * prove that a failed call leaves its destination VT_EMPTY. A table of Conversion rows drives most
 * VariantChangeType cases through numberOf, and separate tests cover in-place conversion,
 * by-reference sources, arrays, interface queries, the process locale and Python's printf output
 * as a reference.
 */
#include "counted.h"
#include "ksoleauto.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <sstream>

#include <clocale>
#include <cmath>
#include <string>

using kstest::Counted;

namespace {

// Every builder starts from make, which calls VariantInit before setting vt so the union begins in
// a known state. Callers then fill only the member that matches vt. Only text allocates, so only
// VARIANTs built by text need VariantClear.
VARIANT make(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
VARIANT i4(LONG x) { VARIANT v = make(VT_I4); v.lVal = x; return v; }
VARIANT r8(double x) { VARIANT v = make(VT_R8); v.dblVal = x; return v; }
VARIANT r4(float x) { VARIANT v = make(VT_R4); v.fltVal = x; return v; }
// VARIANT_TRUE is -1, which is why the table expects -1 from "bool to i4" and "-1" from "bool to
// text".
VARIANT boolean(bool x) { VARIANT v = make(VT_BOOL); v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT text(const wchar_t* s) { VARIANT v = make(VT_BSTR); v.bstrVal = SysAllocString(s); return v; }
VARIANT ui8(ULONGLONG x) { VARIANT v = make(VT_UI8); v.ullVal = x; return v; }
VARIANT i8(LONGLONG x) { VARIANT v = make(VT_I8); v.llVal = x; return v; }
VARIANT date(double x) { VARIANT v = make(VT_DATE); v.date = x; return v; }

}  // namespace

// The object starts with one reference, which the test holds and releases at the end. Each step
// checks refs to see whether clearing dropped the VARIANT's own reference.
TEST(Variant, ClearReleasesWhatItHolds)
{
    bool gone = false;
    auto* obj = new Counted(&gone);
    VARIANT v = make(VT_DISPATCH);
    v.pdispVal = obj;
    // This gives the VARIANT its own reference, so after VariantClear the count returns to 1.
    obj->AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(obj->refs, 1u);

    // An array of VARIANTs holding the object: clearing the outer VARIANT
    // destroys the array, which releases the element.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT element = make(VT_UNKNOWN);
    element.punkVal = obj;
    LONG i = 1;
    // SafeArrayPutElement copies the VARIANT into slot 1, which AddRefs the object and takes refs
    // from 1 to 2. The local element only borrows the pointer, so it is never cleared.
    SafeArrayPutElement(psa, &i, &element);
    EXPECT_EQ(obj->refs, 2u);
    VARIANT arr = make(VT_ARRAY | VT_VARIANT);
    arr.parray = psa;
    EXPECT_EQ(VariantClear(&arr), S_OK);
    EXPECT_EQ(obj->refs, 1u);

    // By-reference values are not owned.
    VARIANT ref = make(VT_BYREF | VT_DISPATCH);
    // A VT_BYREF VARIANT points at someone else's storage, so clearing it only resets vt and refs
    // stays at 1.
    IDispatch* held = obj;
    ref.ppdispVal = &held;
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(obj->refs, 1u);

    VARIANT s = text(L"freed by clear");
    EXPECT_EQ(VariantClear(&s), S_OK);  // a leak would show under ASan

    // 0x0FFF is not a type VariantClear accepts, so it returns DISP_E_BADVARTYPE.
    VARIANT bad = make(0x0FFF);
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    // This drops the last reference, so the count reaches zero and the object sets gone.
    obj->Release();
    EXPECT_TRUE(gone);
}

TEST(Variant, CopyIsDeep)
{
    bool gone = false;
    auto* obj = new Counted(&gone);
    VARIANT src = text(L"abc");
    VARIANT dst = make(VT_DISPATCH);
    dst.pdispVal = obj;  // dst owns this reference; copy must release it
    obj->AddRef();
    // VariantCopy first clears dst, which releases its dispatch reference (refs 2 to 1), and then
    // allocates a new BSTR for the copy.
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(obj->refs, 1u);
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_STREQ(dst.bstrVal, L"abc");
    VariantClear(&src);
    VariantClear(&dst);

    // unk borrows the test's reference without an AddRef. The copy adds one (refs 2) and clearing
    // second removes it, so unk itself is never cleared.
    VARIANT unk = make(VT_UNKNOWN);
    unk.punkVal = obj;
    VARIANT second;
    VariantInit(&second);
    ASSERT_EQ(VariantCopy(&second, &unk), S_OK);
    EXPECT_EQ(obj->refs, 2u);
    VariantClear(&second);

    LONG n = 42;
    VARIANT ref = make(VT_BYREF | VT_I4);
    ref.plVal = &n;
    VARIANT value;
    VariantInit(&value);
    // VariantCopyInd follows the reference, so the result is a plain VT_I4 holding 42, not a
    // pointer to n.
    ASSERT_EQ(VariantCopyInd(&value, &ref), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 42);

    VARIANT t = text(L"x");
    VARIANT out = i4(1);
    // The BSTR allocation for the copy fails. By then out's old VT_I4 has been cleared, and out
    // must end up VT_EMPTY rather than half copied.
    ksTestFailNextBstrAllocations(1);
    EXPECT_EQ(VariantCopy(&out, &t), E_OUTOFMEMORY);
    EXPECT_EQ(out.vt, VT_EMPTY);
    VariantClear(&t);
    obj->Release();
    EXPECT_TRUE(gone);
}

namespace {
// One table row. name labels failures, number is compared only when textValue is null, and the row
// owns src until the loop clears it.
struct Conversion {
    const char* name;
    VARIANT src;
    VARTYPE to;
    HRESULT hr;
    double number;             // expected numeric value (when no text)
    const wchar_t* textValue;  // expected text for VT_BSTR results
};
// Turns any numeric, date or bool result into a double so that one expected field serves every
// target. VT_BOOL gives -1 or 0, and any other type gives NAN, which never compares equal, so the
// check fails.
double numberOf(const VARIANT& v)
{
    switch (v.vt) {
    // The cast makes VT_I1 read as signed whatever the signedness of plain char, so -2 stays -2
    // and not 254.
    case VT_I1: return static_cast<int8_t>(v.cVal);
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_BOOL: return v.boolVal;
    default: return NAN;
    }
}
}  // namespace

TEST(Variant, ChangeTypeConversionsAndRefusals)
{
    // The rows pin down several rules. Reals round half to even (2.5 gives 2, 3.5 gives 4, -2.5
    // gives -2), and the range check comes after rounding (127.5 becomes 128, which overflows
    // VT_I1, while -128.0 fits). Reals become text with 15 significant digits and singles with 7,
    // so 1/3 gives "0.333333333333333" and 1e20 gives "1E+20". Boolean words match regardless of
    // case, and "0" is read as a number. VT_EMPTY becomes 0 or empty text. VT_NULL, VT_ERROR and
    // dates to or from text are refused.
    Conversion cases[] = {
        {"i4 to text", i4(-123), VT_BSTR, S_OK, 0, L"-123"},
        {"half to even down", r8(2.5), VT_I4, S_OK, 2, nullptr},
        {"half to even up", r8(3.5), VT_I4, S_OK, 4, nullptr},
        {"negative half", r8(-2.5), VT_I2, S_OK, -2, nullptr},
        {"i4 overflow", r8(3e9), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"i1 overflow after rounding", r8(127.5), VT_I1, DISP_E_OVERFLOW, 0, nullptr},
        {"ui1 negative", i4(-1), VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
        {"negative i1", i4(-2), VT_I1, S_OK, -2, nullptr},
        {"i1 floor", r8(-128.0), VT_I1, S_OK, -128, nullptr},
        {"nan", r8(NAN), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"r4 overflow", r8(1e300), VT_R4, DISP_E_OVERFLOW, 0, nullptr},
        {"text with blanks", text(L"  42 "), VT_I4, S_OK, 42, nullptr},
        {"text exponent", text(L"1.5E3"), VT_R8, S_OK, 1500, nullptr},
        {"text signed", text(L"-7"), VT_I2, S_OK, -7, nullptr},
        {"text not a number", text(L"4x"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"empty text", text(L""), VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"null text", make(VT_BSTR), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"text true", text(L"TRUE"), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"text false", text(L"false"), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {"text number to bool", text(L"0"), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {"bool to i4", boolean(true), VT_I4, S_OK, -1, nullptr},
        {"i4 to bool", i4(5), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"bool to text", boolean(true), VT_BSTR, S_OK, 0, L"-1"},
        {"r8 to text", r8(0.1), VT_BSTR, S_OK, 0, L"0.1"},
        {"r8 big to text", r8(1e20), VT_BSTR, S_OK, 0, L"1E+20"},
        {"r8 15 digits", r8(1.0 / 3.0), VT_BSTR, S_OK, 0, L"0.333333333333333"},
        {"r4 to text", r4(0.1f), VT_BSTR, S_OK, 0, L"0.1"},
        {"address through ui8", ui8(0x00007FFF12345678ull), VT_I8, S_OK, static_cast<double>(0x00007FFF12345678ull), nullptr},
        {"i8 to ui8", i8(0x00007FFF12345678ll), VT_UI8, S_OK, static_cast<double>(0x00007FFF12345678ull), nullptr},
        {"negative i8 to ui8", i8(-1), VT_UI8, DISP_E_OVERFLOW, 0, nullptr},
        {"ui8 max to text", ui8(UINT64_MAX), VT_BSTR, S_OK, 0, L"18446744073709551615"},
        {"ui8 max to i8", ui8(UINT64_MAX), VT_I8, DISP_E_OVERFLOW, 0, nullptr},
        {"empty to i4", make(VT_EMPTY), VT_I4, S_OK, 0, nullptr},
        {"empty to text", make(VT_EMPTY), VT_BSTR, S_OK, 0, L""},
        {"null to i4", make(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"i4 to dispatch", i4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"date to text", date(1.5), VT_BSTR, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"text to date", text(L"1.5"), VT_DATE, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"r8 to date", r8(36526.5), VT_DATE, S_OK, 36526.5, nullptr},
        {"r8 outside dates", r8(3e6), VT_DATE, DISP_E_OVERFLOW, 0, nullptr},
        {"noon of the first date", r8(-657434.5), VT_DATE, S_OK, -657434.5, nullptr},
        {"before the first date", r8(-657435.0), VT_DATE, DISP_E_OVERFLOW, 0, nullptr},
        {"last date", r8(2958465.75), VT_DATE, S_OK, 2958465.75, nullptr},
        {"after the last date", r8(2958466.0), VT_DATE, DISP_E_OVERFLOW, 0, nullptr},
        {"unknown target", i4(1), 0x0FFF, DISP_E_BADVARTYPE, 0, nullptr},
        {"error code", make(VT_ERROR), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"unknown source", make(0x0FFF), VT_I4, DISP_E_BADVARTYPE, 0, nullptr},
    };
    for (Conversion& c : cases) {
        VARIANT out;
        VariantInit(&out);
        HRESULT hr = VariantChangeType(&out, &c.src, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.name;
        // The value is checked only when the call succeeded with the row's status. Any other
        // outcome must leave out as VT_EMPTY.
        if (SUCCEEDED(hr) && hr == c.hr) {
            EXPECT_EQ(out.vt, c.to) << c.name;
            if (c.textValue)
                EXPECT_STREQ(out.bstrVal ? out.bstrVal : L"<null>", c.textValue) << c.name;
            else
                EXPECT_EQ(numberOf(out), c.number) << c.name;
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY) << c.name;  // untouched on failure
        }
        VariantClear(&out);
        // Each row's source is cleared once here, which frees the BSTRs the table allocated.
        VariantClear(&c.src);
    }
}

TEST(Variant, ChangeTypeInPlaceAndThroughReferences)
{
    VARIANT v = text(L"17");
    // Source and destination are the same VARIANT. The text must be read before its BSTR is freed
    // and replaced by the number 17.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // frees the text
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 17);

    double d = 2.75;
    VARIANT ref = make(VT_BYREF | VT_R8);
    ref.pdblVal = &d;
    VARIANT out;
    VariantInit(&out);
    // The by-reference source is followed to the double 2.75 before it is formatted.
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_STREQ(out.bstrVal, L"2.75");
    VariantClear(&out);

    VARIANT b = boolean(false);
    // VARIANT_ALPHABOOL gives words instead of the numeric text, so false becomes "False".
    ASSERT_EQ(VariantChangeType(&out, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_STREQ(out.bstrVal, L"False");
    VariantClear(&out);

    // Arrays convert only to their own type.
    VARIANT arr = make(VT_ARRAY | VT_R8);
    arr.parray = SafeArrayCreateVector(VT_R8, 0, 2);
    // An array cannot change its element type or become a scalar. Only the identical array type
    // succeeds, and that produces a separate SAFEARRAY copy.
    EXPECT_EQ(VariantChangeType(&out, &arr, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &arr, 0, VT_R8), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(VariantChangeType(&out, &arr, 0, VT_ARRAY | VT_R8), S_OK);
    EXPECT_NE(out.parray, arr.parray);
    VariantClear(&out);
    VariantClear(&arr);

    // The text result cannot be allocated, so the call fails and out stays VT_EMPTY. n is a plain
    // VT_I4 and needs no clearing.
    ksTestFailNextBstrAllocations(1);
    VARIANT n = i4(5);
    EXPECT_EQ(VariantChangeType(&out, &n, 0, VT_BSTR), E_OUTOFMEMORY);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST(Variant, ChangeTypeInterfacesByQuery)
{
    auto* plain = new kstest::PlainUnknown;
    VARIANT u = make(VT_UNKNOWN);
    u.punkVal = plain;
    VARIANT out;
    VariantInit(&out);
    // Conversion to VT_DISPATCH asks the object itself. PlainUnknown refuses, which gives
    // DISP_E_TYPEMISMATCH and adds no reference.
    EXPECT_EQ(VariantChangeType(&out, &u, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    bool gone = false;
    auto* disp = new Counted(&gone);
    VARIANT d = make(VT_UNKNOWN);
    d.punkVal = disp;
    // Counted answers, so out holds the same pointer with one added reference (refs 2). d and u
    // own the creation references, so clearing all three VARIANTs brings Counted to zero.
    ASSERT_EQ(VariantChangeType(&out, &d, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.pdispVal, disp);
    EXPECT_EQ(disp->refs, 2u);
    VariantClear(&out);
    VariantClear(&d);
    VariantClear(&u);
    EXPECT_TRUE(gone);
}

TEST(Variant, TextConversionsIgnoreTheProcessLocale)
{
    std::string why;
    const std::string comma = ks::test::makeCommaLocale(&why);
    // When no locale with a decimal comma can be set up, the test is skipped and why gives the
    // reason.
    if (comma.empty())
        GTEST_SKIP() << "no locale with a decimal comma: " << why;
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, comma.c_str()), nullptr);
    // The destructor puts the saved locale back even when an ASSERT returns early.
    struct Restore {
        std::string locale;
        ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
    } restore{saved};
    // This confirms that the C library really formats with ',' before the conversion is checked.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    VARIANT v = r8(2.5), out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
    // The text still uses '.', and parsing it back gives exactly 2.5, so both directions ignore
    // the process locale.
    EXPECT_STREQ(out.bstrVal, L"2.5");
    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(VariantChangeType(&back, &out, 0, VT_R8), S_OK);
    EXPECT_EQ(back.dblVal, 2.5);
    VariantClear(&out);
    // The conversion must leave the process locale unchanged.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

// Python's "%.15G" (and "%.7G" for singles) as the reference for the text
// of reals, over many magnitudes.
TEST(Variant, RealToTextAgreesWithPrintfFormatting)
{
    const char* script =
        "import random, struct\n"
        "random.seed(11)\n"
        "for _ in range(300):\n"
        "    x = random.uniform(-1, 1) * 10 ** random.randint(-20, 20)\n"
        "    f = struct.unpack('f', struct.pack('f', x))[0]\n"
        "    print(repr(x), '%.15G' % x, repr(f), '%.7G' % f)\n";
    // Needs python3 at /usr/bin/python3. A nonzero exit fails the test and shows the script's
    // stderr.
    auto r = ks::test::run({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::string xs, xt, fs, ft;
    int count = 0;
    // Each output line holds four tokens separated by spaces: a double's repr, its "%.15G" text,
    // the single's repr and its "%.7G" text.
    while (in >> xs >> xt >> fs >> ft) {
        VARIANT src = r8(std::stod(xs));
        VARIANT out;
        VariantInit(&out);
        ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_BSTR), S_OK);
        // Widening char by char is enough because the printf output is ASCII.
        EXPECT_EQ(std::wstring(out.bstrVal), std::wstring(xt.begin(), xt.end())) << xs;
        VariantClear(&out);
        src = r4(std::stof(fs));
        ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_BSTR), S_OK);
        EXPECT_EQ(std::wstring(out.bstrVal), std::wstring(ft.begin(), ft.end())) << fs;
        // And back: the text converts to the same double.
        VARIANT back;
        VariantInit(&back);
        VARIANT text = make(VT_BSTR);
        text.bstrVal = SysAllocString(std::wstring(xt.begin(), xt.end()).c_str());
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK);
        // The check compares against std::stod of the 15-digit text, not the original x, because
        // 15 digits do not always bring back the original double.
        EXPECT_EQ(back.dblVal, std::stod(xt));
        VariantClear(&text);
        VariantClear(&out);
        ++count;
    }
    // Requiring all 300 lines catches output that was cut short or failed to parse.
    EXPECT_EQ(count, 300);
}
