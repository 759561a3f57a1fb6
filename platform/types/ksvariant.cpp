/*
 * Copies, clears and converts VARIANTs, whose payload may be owned (strings, interface references,
 * arrays) or only pointed at (by-reference values). VariantChangeType checks both types and first
 * makes an owned, dereferenced copy with VariantCopyInd. It then either hands that copy over
 * unchanged or passes it to convert. convert reduces the source to a Value, parses text into a
 * number, and produces the target through toSigned, toUnsigned, asReal or textOf. The destination
 * is cleared and overwritten only after the result exists, so a failed conversion leaves it as it
 * was.
 */
#include "ksvariant.h"
#include "ksfiles.h"
#include "ksunknown.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <limits>
#include <new>
#include <string>

namespace {

// The base types a VARIANT may hold directly. VT_VARIANT is absent, so it is accepted only
// together with VT_ARRAY or VT_BYREF.
bool isScalarType(VARTYPE t)
{
    switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// A VARTYPE that a VARIANT may hold.
bool isValidVariantType(VARTYPE vt)
{
    VARTYPE base = vt & VT_TYPEMASK;
    // Any bit other than the base type, VT_ARRAY and VT_BYREF rejects the whole type.
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF))
        return false;
    // Arrays and references of EMPTY or NULL are refused, while VT_VARIANT becomes valid here,
    // e.g. VT_BYREF | VT_VARIANT.
    if (vt & (VT_ARRAY | VT_BYREF)) {
        if (base == VT_EMPTY || base == VT_NULL)
            return false;
        return base == VT_VARIANT || isScalarType(base);
    }
    return isScalarType(base);
}

// Size of the value a by-reference VARIANT points at.
size_t valueSize(VARTYPE base)
{
    // Number of bytes VariantCopyInd copies from a reference into llVal. Every type not listed
    // takes 8 bytes.
    switch (base) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    default:
        return 8;
    }
}

// A source value reduced to one of a few kinds.
struct Value {
    // Only the field that matches kind is meaningful: i for Signed and Bool, u for Unsigned, d for
    // Real, text and textLen for Text, unk for Interface.
    enum Kind { Empty, Null, Signed, Unsigned, Real, Bool, Text, Interface, Other } kind = Other;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    const OLECHAR* text = nullptr;
    UINT textLen = 0;
    IUnknown* unk = nullptr;
};

Value classify(const VARIANT& v)
{
    Value r;
    switch (v.vt) {
    case VT_EMPTY: r.kind = Value::Empty; break;
    case VT_NULL: r.kind = Value::Null; break;
    // Going through int8_t makes a CHAR sign-extend whatever the signedness of char, so 0xFF gives
    // -1.
    case VT_I1: r.kind = Value::Signed; r.i = static_cast<int8_t>(v.cVal); break;
    case VT_I2: r.kind = Value::Signed; r.i = v.iVal; break;
    case VT_I4: r.kind = Value::Signed; r.i = v.lVal; break;
    case VT_INT: r.kind = Value::Signed; r.i = v.intVal; break;
    case VT_I8: r.kind = Value::Signed; r.i = v.llVal; break;
    case VT_UI1: r.kind = Value::Unsigned; r.u = v.bVal; break;
    case VT_UI2: r.kind = Value::Unsigned; r.u = v.uiVal; break;
    case VT_UI4: r.kind = Value::Unsigned; r.u = v.ulVal; break;
    case VT_UINT: r.kind = Value::Unsigned; r.u = v.uintVal; break;
    case VT_UI8: r.kind = Value::Unsigned; r.u = v.ullVal; break;
    case VT_R4: r.kind = Value::Real; r.d = v.fltVal; break;
    case VT_R8: r.kind = Value::Real; r.d = v.dblVal; break;
    // A date is handled as its plain day count, so it converts to numbers like any double.
    case VT_DATE: r.kind = Value::Real; r.d = v.date; break;
    // True becomes -1, so VARIANT_TRUE converts to -1 as I2 and overflows as UI1, because
    // toUnsigned refuses negatives.
    case VT_BOOL: r.kind = Value::Bool; r.i = v.boolVal ? -1 : 0; break;
    // The text is not copied: it points into the source string, which must outlive the Value.
    case VT_BSTR: r.kind = Value::Text; r.text = v.bstrVal; r.textLen = SysStringLen(v.bstrVal); break;
    case VT_UNKNOWN:
    case VT_DISPATCH: r.kind = Value::Interface; r.unk = v.punkVal; break;
    default: r.kind = Value::Other; break;
    }
    return r;
}

bool isSpace(OLECHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// b is an ASCII keyword. The lengths must match first, then each character is compared after
// folding, with each byte of b widened as unsigned char.
bool equalsNoCase(const std::wstring& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (ks::foldCase(a[i]) != static_cast<wchar_t>(ks::foldCase(static_cast<char32_t>(static_cast<unsigned char>(b[i])))))
            return false;
    return true;
}

// Parses number text in the "C" locale (white space around it allowed,
// optional sign, decimal point and exponent). Integer text is kept exact.
bool parseNumber(const OLECHAR* text, UINT len, Value* out)
{
    // Trims white space at both ends; text of only spaces is not a number.
    UINT a = 0, b = len;
    while (a < b && isSpace(text[a]))
        ++a;
    while (b > a && isSpace(text[b - 1]))
        --b;
    if (a == b)
        return false;
    std::string s;
    for (UINT i = a; i < b; ++i) {
        OLECHAR c = text[i];
        // Any character above ASCII makes the whole text fail, e.g. full-width digits.
        if (c > 0x7F)
            return false;
        s.push_back(static_cast<char>(c));
    }
    const char* p = s.c_str();
    const char* end = p + s.size();
    bool negative = false;
    // The sign is taken off here because the integer from_chars call reads digits only and would
    // stop at '+'.
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (p == end)
        return false;
    uint64_t mag = 0;
    auto ir = std::from_chars(p, end, mag);
    // Text that is an integer in full stays exact. "-9223372036854775808" has magnitude 2^63, and
    // 0 - mag in unsigned arithmetic gives INT64_MIN. A larger negative becomes Real. A positive
    // beyond 2^64 - 1 fails from_chars and is parsed again below as a double.
    if (ir.ec == std::errc() && ir.ptr == end) {
        if (!negative) {
            out->kind = Value::Unsigned;
            out->u = mag;
        } else if (mag <= uint64_t(std::numeric_limits<int64_t>::max()) + 1) {
            out->kind = Value::Signed;
            out->i = static_cast<int64_t>(0 - mag);
        } else {
            out->kind = Value::Real;
            out->d = -static_cast<double>(mag);
        }
        return true;
    }
    double d = 0;
    // Text with a decimal point or exponent, e.g. "1.5e3", or an integer too large for 64 bits, is
    // read as a double.
    auto dr = std::from_chars(p, end, d, std::chars_format::general);
    if (dr.ptr != end || (dr.ec != std::errc() && dr.ec != std::errc::result_out_of_range))
        return false;
    if (dr.ec == std::errc::result_out_of_range && std::fabs(d) > 1)
        d = std::numeric_limits<double>::infinity();
    out->kind = Value::Real;
    out->d = negative ? -d : d;
    return true;
}

// Rounds half to even, whatever the current rounding mode.
double roundEven(double d)
{
    // The caller's rounding mode is saved and put back. 2.5 gives 2, 3.5 gives 4 and -0.5 gives
    // -0.
    int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(d);
    std::fesetround(mode);
    return r;
}

// The value as an integer in [lo, hi]; DISP_E_OVERFLOW outside.
HRESULT toSigned(const Value& v, int64_t lo, int64_t hi, int64_t* out)
{
    switch (v.kind) {
    case Value::Signed:
    case Value::Bool:
        // Bool takes this path as -1 or 0, so true fits any signed target.
        if (v.i < lo || v.i > hi)
            return DISP_E_OVERFLOW;
        *out = v.i;
        return S_OK;
    case Value::Unsigned:
        // Only the upper bound matters: an unsigned value is at least 0, and every caller passes
        // lo of 0 or less.
        if (v.u > uint64_t(hi))
            return DISP_E_OVERFLOW;
        *out = static_cast<int64_t>(v.u);
        return S_OK;
    case Value::Real: {
        if (!std::isfinite(v.d))
            return DISP_E_OVERFLOW;
        double r = roundEven(v.d);
        // The test is on the rounded value. For I1, 127.4 gives 127, 127.5 rounds to 128 and
        // overflows, and -128.5 rounds to -128 and fits.
        if (r < static_cast<double>(lo) || r >= static_cast<double>(hi) + 1.0)
            return DISP_E_OVERFLOW;
        // hi + 1.0 may round to hi for 64 bits: guard the exact edge.
        if (hi == std::numeric_limits<int64_t>::max() && r >= 9223372036854775808.0)
            return DISP_E_OVERFLOW;
        *out = static_cast<int64_t>(r);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toUnsigned(const Value& v, uint64_t hi, uint64_t* out)
{
    switch (v.kind) {
    case Value::Signed:
    case Value::Bool:
        // Negative values, including true as -1, overflow every unsigned target.
        if (v.i < 0 || uint64_t(v.i) > hi)
            return DISP_E_OVERFLOW;
        *out = static_cast<uint64_t>(v.i);
        return S_OK;
    case Value::Unsigned:
        if (v.u > hi)
            return DISP_E_OVERFLOW;
        *out = v.u;
        return S_OK;
    case Value::Real: {
        if (!std::isfinite(v.d))
            return DISP_E_OVERFLOW;
        double r = roundEven(v.d);
        // The 2^64 bound is checked before the cast, which is only defined below it. The hi tests
        // catch narrower targets: 255.5 rounds to 256 and overflows UI1.
        if (r < 0 || r >= 18446744073709551616.0 || r > static_cast<double>(hi) + 0.5)
            return DISP_E_OVERFLOW;
        uint64_t u = static_cast<uint64_t>(r);
        if (u > hi)
            return DISP_E_OVERFLOW;
        *out = u;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Bool gives -1.0 or 0.0.
double asReal(const Value& v)
{
    switch (v.kind) {
    case Value::Signed:
    case Value::Bool: return static_cast<double>(v.i);
    case Value::Unsigned: return static_cast<double>(v.u);
    default: return v.d;
    }
}

bool isZero(const Value& v)
{
    switch (v.kind) {
    case Value::Signed:
    case Value::Bool: return v.i == 0;
    case Value::Unsigned: return v.u == 0;
    default: return v.d == 0;
    }
}

// Returns nullptr for kinds without text and when allocation fails; convert reports both as
// E_OUTOFMEMORY.
BSTR textOf(const Value& v, VARTYPE srcVt, USHORT flags)
{
    char buf[64];
    char* end = buf;
    switch (v.kind) {
    case Value::Bool:
        // Without VARIANT_ALPHABOOL, true and false are written as "-1" and "0".
        if (flags & VARIANT_ALPHABOOL)
            return SysAllocString(v.i ? L"True" : L"False");
        end = std::to_chars(buf, buf + sizeof buf, v.i).ptr;
        break;
    case Value::Signed: end = std::to_chars(buf, buf + sizeof buf, v.i).ptr; break;
    case Value::Unsigned: end = std::to_chars(buf, buf + sizeof buf, v.u).ptr; break;
    case Value::Real: {
        // 15 significant digits for doubles, 7 for singles, as the
        // automation runtime writes them; exponent in upper case.
        int precision = (srcVt == VT_R4) ? 7 : 15;
        if (std::isnan(v.d))
            return SysAllocString(L"NaN");
        if (std::isinf(v.d))
            return SysAllocString(v.d > 0 ? L"Infinity" : L"-Infinity");
        // A single is narrowed back to float so the 7 digits print the float's value: 0.1f gives
        // "0.1", not its longer double expansion.
        double d = (srcVt == VT_R4) ? static_cast<double>(static_cast<float>(v.d)) : v.d;
        // The general format drops trailing zeros and switches to an exponent for large or small
        // values, so 1e20 is written "1E+20".
        end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision).ptr;
        for (char* p = buf; p != end; ++p)
            if (*p == 'e')
                *p = 'E';
        break;
    }
    default: return nullptr;
    }
    OLECHAR wide[64];
    UINT n = 0;
    // Every character written is ASCII, so widening by value is enough.
    for (char* p = buf; p != end; ++p)
        wide[n++] = static_cast<unsigned char>(*p);
    return SysAllocStringLen(wide, n);
}

// Valid automation dates: 1 January 100 to 31 December 9999, both bounds
// excluded. Before the epoch the whole days name the day and the fraction
// counts forward, so -657434.5 is noon of 1 January 100.
constexpr double kMinDate = -657435.0;
constexpr double kMaxDate = 2958466.0;

// Writes out's payload and, on success, its vt. Text to VT_BOOL returns early with the keyword
// result; every other text goes through parseNumber and then the numeric switch.
HRESULT convert(VARIANT* out, const VARIANT& src, USHORT flags, VARTYPE vt)
{
    Value v = classify(src);
    if (v.kind == Value::Other)
        return DISP_E_TYPEMISMATCH;  // VT_ERROR, VT_CY, VT_DECIMAL: not converted here
    if (v.kind == Value::Text) {
        // "true" and "false" are recognised in any case, with white space around them, only for a
        // VT_BOOL target. Other text such as " -1 " is parsed as a number, and any nonzero number
        // gives VARIANT_TRUE.
        if (vt == VT_BOOL) {
            std::wstring t(v.text ? v.text : L"", v.textLen);
            size_t a = 0, b = t.size();
            while (a < b && isSpace(t[a]))
                ++a;
            while (b > a && isSpace(t[b - 1]))
                --b;
            t = t.substr(a, b - a);
            if (equalsNoCase(t, "true")) {
                out->vt = VT_BOOL;
                out->boolVal = VARIANT_TRUE;
                return S_OK;
            }
            if (equalsNoCase(t, "false")) {
                out->vt = VT_BOOL;
                out->boolVal = VARIANT_FALSE;
                return S_OK;
            }
        }
        // Text is refused for these targets before any parsing.
        if (vt == VT_DATE || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_NULL || vt == VT_EMPTY ||
            vt == VT_ERROR)
            return DISP_E_TYPEMISMATCH;
        Value parsed;
        if (!parseNumber(v.text ? v.text : L"", v.textLen, &parsed))
            return DISP_E_TYPEMISMATCH;
        // From here the text is its number: "300" to UI1 overflows, and "2.5" to I4 gives 2.
        v = parsed;
    }
    if (v.kind == Value::Empty) {
        // Empty is 0, "" or false.
        v.kind = Value::Signed;
        v.i = 0;
        // A BSTR target gets an allocated empty string, not a null pointer. Every other target
        // continues with Signed 0, so Empty to VT_DATE gives 0.0.
        if (vt == VT_BSTR) {
            out->vt = VT_BSTR;
            out->bstrVal = SysAllocStringLen(L"", 0);
            return out->bstrVal ? S_OK : E_OUTOFMEMORY;
        }
    }
    // Null converts to no type.
    if (v.kind == Value::Null)
        return DISP_E_TYPEMISMATCH;

    // Interfaces convert only to interface targets. A null pointer gives a null of the target
    // type. Otherwise the reference QueryInterface returns is owned by out, and a failing query
    // reports a type mismatch.
    if (v.kind == Value::Interface) {
        if (vt != VT_UNKNOWN && vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        out->vt = vt;
        out->punkVal = nullptr;
        if (!v.unk)
            return S_OK;
        void* p = nullptr;
        HRESULT hr = v.unk->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
        if (FAILED(hr) || !p)
            return DISP_E_TYPEMISMATCH;
        if (vt == VT_DISPATCH)
            out->pdispVal = static_cast<IDispatch*>(p);
        else
            out->punkVal = static_cast<IUnknown*>(p);
        return S_OK;
    }

    // From here on v is numeric.
    int64_t i = 0;
    uint64_t u = 0;
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_I1:
        if (SUCCEEDED(hr = toSigned(v, INT8_MIN, INT8_MAX, &i))) out->cVal = static_cast<CHAR>(i);
        break;
    case VT_I2:
        if (SUCCEEDED(hr = toSigned(v, INT16_MIN, INT16_MAX, &i))) out->iVal = static_cast<SHORT>(i);
        break;
    case VT_I4:
        if (SUCCEEDED(hr = toSigned(v, INT32_MIN, INT32_MAX, &i))) out->lVal = static_cast<LONG>(i);
        break;
    case VT_INT:
        if (SUCCEEDED(hr = toSigned(v, INT32_MIN, INT32_MAX, &i))) out->intVal = static_cast<INT>(i);
        break;
    case VT_I8:
        if (SUCCEEDED(hr = toSigned(v, INT64_MIN, INT64_MAX, &i))) out->llVal = i;
        break;
    case VT_UI1:
        if (SUCCEEDED(hr = toUnsigned(v, UINT8_MAX, &u))) out->bVal = static_cast<BYTE>(u);
        break;
    case VT_UI2:
        if (SUCCEEDED(hr = toUnsigned(v, UINT16_MAX, &u))) out->uiVal = static_cast<USHORT>(u);
        break;
    case VT_UI4:
        if (SUCCEEDED(hr = toUnsigned(v, UINT32_MAX, &u))) out->ulVal = static_cast<ULONG>(u);
        break;
    case VT_UINT:
        if (SUCCEEDED(hr = toUnsigned(v, UINT32_MAX, &u))) out->uintVal = static_cast<UINT>(u);
        break;
    case VT_UI8:
        if (SUCCEEDED(hr = toUnsigned(v, UINT64_MAX, &u))) out->ullVal = u;
        break;
    case VT_R4: {
        double d = asReal(v);
        // Only finite values beyond the float range overflow; infinities convert to float
        // infinities.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            hr = DISP_E_OVERFLOW;
        else
            out->fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8: out->dblVal = asReal(v); break;
    case VT_DATE: {
        if (src.vt == VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        double d = asReal(v);
        // Both bounds are excluded, and NaN fails the comparison, so -657435.0 and NaN both
        // overflow.
        if (!(d > kMinDate && d < kMaxDate))
            hr = DISP_E_OVERFLOW;
        else
            out->date = d;
        break;
    }
    // 0.0 and -0.0 give VARIANT_FALSE; any other value gives VARIANT_TRUE.
    case VT_BOOL: out->boolVal = isZero(v) ? VARIANT_FALSE : VARIANT_TRUE; break;
    case VT_BSTR:
        // A date is not formatted as text here.
        if (src.vt == VT_DATE)
            return DISP_E_TYPEMISMATCH;
        out->bstrVal = textOf(v, src.vt, flags);
        if (!out->bstrVal)
            hr = E_OUTOFMEMORY;
        break;
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_BADVARTYPE;
    }
    // vt is set only on success, so a failed conversion leaves out as VT_EMPTY and there is
    // nothing for the caller to clear.
    if (SUCCEEDED(hr))
        out->vt = vt;
    return hr;
}

}  // namespace

// Overwrites without releasing anything. Zeroing llVal clears the 8-byte payload along with the
// reserved words.
void VariantInit(VARIANT* pvarg)
{
    if (!pvarg)
        return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

// Releases what the variant owns: its array, string or interface reference. A by-reference value
// is only pointed at, so it is not released. An invalid type or a failing SafeArrayDestroy returns
// before the reset and leaves the variant as it was.
HRESULT VariantClear(VARIANT* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    VARTYPE vt = pvarg->vt;
    if (!isValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            if (pvarg->parray) {
                HRESULT hr = SafeArrayDestroy(pvarg->parray);
                if (FAILED(hr))
                    return hr;
            }
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (pvarg->punkVal)
                pvarg->punkVal->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

// Makes a deep copy: arrays through SafeArrayCopy, strings duplicated by length so embedded nulls
// survive, and interfaces given a new reference. By-reference variants copy their pointer only.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    // Copying onto itself is a no-op. Otherwise clearing dest would free the very content that is
    // about to be copied.
    if (dest == src)
        return S_OK;
    if (!isValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    // dest is cleared before the copy, so a later failure leaves it VT_EMPTY rather than with its
    // old value.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr))
        return hr;
    VARIANT tmp = *src;
    VARTYPE vt = src->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            hr = SafeArrayCopy(src->parray, &tmp.parray);
            if (FAILED(hr))
                return hr;
        } else if (vt == VT_BSTR) {
            if (src->bstrVal) {
                tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
                if (!tmp.bstrVal)
                    return E_OUTOFMEMORY;
            }
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (tmp.punkVal)
                tmp.punkVal->AddRef();
        }
    }
    *dest = tmp;
    return S_OK;
}

// Turns a by-reference variant into an owned copy of the value it points at. A variant that is not
// a reference is copied as it stands.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    if (!isValidVariantType(src->vt) || !src->byref)
        return src->byref ? DISP_E_BADVARTYPE : E_INVALIDARG;
    VARTYPE target = src->vt & ~VT_BYREF;
    if (target == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        if (inner->vt == (VT_BYREF | VT_VARIANT))
            return E_INVALIDARG;  // the platform refuses nested by-reference variants
        VARIANT copy;
        VariantInit(&copy);
        HRESULT hr = VariantCopyInd(&copy, inner);
        if (FAILED(hr))
            return hr;
        if (dest != src)
            VariantClear(dest);
        *dest = copy;
        return S_OK;
    }
    // view borrows the pointed-at value without owning it, and VariantCopy then duplicates it. For
    // VT_BYREF | VT_I4, 4 bytes land in llVal, whose upper bytes VariantInit has already zeroed.
    VARIANT view;
    VariantInit(&view);
    view.vt = target;
    if (target & VT_ARRAY)
        view.parray = *src->pparray;
    else
        std::memcpy(&view.llVal, src->byref, valueSize(target));
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, &view);
    if (FAILED(hr))
        return hr;
    if (dest != src)
        VariantClear(dest);
    *dest = copy;
    return S_OK;
}

// The source is first dereferenced into an owned copy, so the conversion never reads through a
// reference or changes what the source points at.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT wFlags, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!isValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    // A by-reference target is refused.
    if (vt & VT_BYREF)
        return DISP_E_TYPEMISMATCH;
    // VT_EMPTY passes this check. It succeeds only when the source is already empty, through the
    // equal-type branch; otherwise it is refused below.
    if (vt != VT_EMPTY && !isValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    VariantInit(&result);
    // With equal types, the owned copy moves into result, and VariantInit keeps the clear below
    // from freeing it.
    if (value.vt == vt) {
        result = value;
        VariantInit(&value);
    } else if ((vt & VT_ARRAY) || (value.vt & VT_ARRAY)) {
        hr = DISP_E_TYPEMISMATCH;
    } else if (vt == VT_EMPTY) {
        hr = DISP_E_TYPEMISMATCH;
    } else {
        // Text is parsed through standard strings: a shortage there is an
        // answer, and the copy made above is cleared below either way.
        try {
            hr = convert(&result, value, wFlags, vt);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    VariantClear(&value);
    if (FAILED(hr))
        return hr;
    // dest is cleared only after the conversion has read the source, so dest == src works. An
    // empty dest has nothing to release.
    if (dest == src || dest->vt != VT_EMPTY) {
        HRESULT clear = VariantClear(dest);
        if (FAILED(clear)) {
            VariantClear(&result);
            return clear;
        }
    }
    *dest = result;
    return S_OK;
}

// The locale is ignored, so conversions always read and write numbers in the same "C" form.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT wFlags, VARTYPE vt)
{
    return VariantChangeType(dest, src, wFlags, vt);
}
