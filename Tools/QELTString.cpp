/*
 * Implements a byte string that owns one malloc-family buffer, with its length in m_Size and the
 * buffer's bytes, terminator included, in m_Capacity. Edits keep m_Size below m_Capacity and a
 * zero byte at m_pString[m_Size]; assignments and appends that cannot get memory return with the
 * old text intact. Short overloads pass their arguments on to a fuller one, and the set searches
 * end in one shared helper. Whole-string comparisons stop at the first zero byte, while range
 * comparisons and searches work from stored lengths. The formatting functions and path helpers
 * build on these operations and return new strings.
 */
#include "Tools/QELTString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qeltexture {

// The largest size_t: searches return it for no match, and the range constructors and assign take
// it as a count meaning up to the end.
const size_t CQELTString::npos = static_cast<size_t>(-1);

namespace {

/// @brief Length of a NUL-terminated text, 0 for a null one.
size_t safeLength(const char* text)
{
    return text ? strlen(text) : 0;
}

/// @brief Signed-byte comparison of two byte ranges: first differing byte, then the length.
int compareRanges(const char* a, size_t na, const char* b, size_t nb)
{
    const size_t common = na < nb ? na : nb;
    for (size_t i = 0; i < common; ++i) {
        // The sign matters for bytes from 0x80 up: 0xE9 counts as -23 and sorts before 'a' (97),
        // whereas strcmp compares bytes as unsigned.
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca < cb)
            return -1;
        if (ca > cb)
            return 1;
    }
    // All common bytes were equal, so the shorter range sorts first: "ab" before "abc".
    if (na < nb)
        return -1;
    if (na > nb)
        return 1;
    return 0;
}

/// @brief True when byte c is one of the n needle bytes.
bool inSet(char c, const char* set, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (set[i] == c)
            return true;
    return false;
}

/// @brief The search of the four set families (find_first_of, find_first_not_of, find_last_of,
/// find_last_not_of): from index pos forwards, or backwards from index length - 1 - pos, the first
/// index whose byte is (member) or is not (!member) one of the n set bytes. npos when there is none,
/// when pos is not below the length, or when a byte of an empty set is asked for; a null set is empty.
size_t findByMembership(const char* text, size_t length, size_t pos, const char* set, size_t n, bool member,
                        bool backwards)
{
    if (pos >= length)
        return CQELTString::npos;
    if (!set)
        n = 0;
    // An empty set is let through for the "not of" searches, where the very first byte examined
    // already qualifies.
    if (member && n == 0)
        return CQELTString::npos;
    if (backwards) {
        // Testing before the decrement lets the unsigned index reach 0 and stop. With length 5 and
        // pos 1 the first byte examined is index 3.
        for (size_t i = length - pos; i-- > 0;)
            if (inSet(text[i], set, n) == member)
                return i;
    } else {
        for (size_t i = pos; i < length; ++i)
            if (inSet(text[i], set, n) == member)
                return i;
    }
    return CQELTString::npos;
}

/// @brief True when the m needle bytes occur at index i of a text of the given length.
bool occursAt(const char* text, size_t length, size_t i, const char* needle, size_t m)
{
    // Testing i first keeps length - i from wrapping, and subtracting avoids the overflow that i +
    // m could have.
    if (i > length || m > length - i)
        return false;
    // An empty needle occurs at every index up to the length, and memcmp is not called for it, so
    // its pointer may be null.
    return m == 0 || memcmp(text + i, needle, m) == 0;
}

/// @brief True for the bytes the strip helpers remove.
bool isStripSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// @brief Formats a printf-style text with its argument list into a new string.
CQELTString formatList(const char* fmt, va_list args)
{
    if (!fmt)
        return CQELTString();
    va_list measure;
    // vsnprintf consumes the list it is given, so the measuring pass runs on a copy and args stays
    // fresh for the writing pass.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length < 0)
        return CQELTString();
    // The measured length leaves out the terminator, hence the extra byte.
    char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!text)
        return CQELTString();
    vsnprintf(text, static_cast<size_t>(length) + 1, fmt, args);
    CQELTString result(text);
    delete[] text;
    return result;
}

} // namespace

// Replaces the buffer with one of n bytes and drops the text. The new bytes are uninitialised and
// m_Size is untouched, so the caller must write the text, the terminator and the length
// afterwards.
bool CQELTString::allocateExactly(size_t n)
{
    char* fresh = static_cast<char*>(malloc(n));
    if (!fresh)
        return false;
    free(m_pString);
    m_pString = fresh;
    m_Capacity = n;
    return true;
}

// Moves the text into a buffer of n bytes, terminator included, so n must be at least m_Size + 1.
// The old buffer is freed after the copy, and a failed malloc changes nothing.
bool CQELTString::growExactly(size_t n)
{
    char* fresh = static_cast<char*>(malloc(n));
    if (!fresh)
        return false;
    memcpy(fresh, m_pString, m_Size + 1);
    free(m_pString);
    m_pString = fresh;
    m_Capacity = n;
    return true;
}

// Even an empty string owns a byte, so there is a terminator for strcmp and the case loops to
// read.
CQELTString::CQELTString() : m_pString(static_cast<char*>(calloc(1, 1))), m_Size(0), m_Capacity(1) {}

CQELTString::CQELTString(const char* text, size_t n) : m_pString(nullptr), m_Size(0), m_Capacity(0)
{
    // Only npos makes the text be measured. Any other n is taken as given, so text must have n
    // readable bytes, and zero bytes among them are copied too.
    if (n == npos)
        n = safeLength(text);
    if (!text)
        n = 0;
    m_pString = static_cast<char*>(malloc(n + 1));
    if (!m_pString) {
        // Without memory for the text the object falls back to an empty string instead of
        // reporting an error.
        m_pString = static_cast<char*>(calloc(1, 1));
        m_Capacity = 1;
        return;
    }
    if (n)
        memcpy(m_pString, text, n);
    m_pString[n] = 0;
    m_Size = n;
    m_Capacity = n + 1;
}

CQELTString::CQELTString(const CQELTString& s, size_t pos, size_t n) : m_pString(nullptr), m_Size(0), m_Capacity(0)
{
    // The range is kept within s, so a caller's slip reads nothing beyond it.
    if (pos > s.m_Size)
        pos = s.m_Size;
    // pos was limited first, so this subtraction cannot wrap. For "hello", pos 3 and n 10 leave n
    // = 2 and give "lo".
    if (n == npos || n > s.m_Size - pos)
        n = s.m_Size - pos;
    m_pString = static_cast<char*>(malloc(n + 1));
    if (!m_pString) {
        m_pString = static_cast<char*>(calloc(1, 1));
        m_Capacity = 1;
        return;
    }
    if (n)
        memcpy(m_pString, s.m_pString + pos, n);
    m_pString[n] = 0;
    m_Size = n;
    m_Capacity = n + 1;
}

// Builds n copies of c, count first; the extra byte holds the terminator.
CQELTString::CQELTString(size_t n, char c) : m_pString(static_cast<char*>(malloc(n + 1))), m_Size(n), m_Capacity(n + 1)
{
    if (!m_pString) {
        m_pString = static_cast<char*>(calloc(1, 1));
        m_Size = 0;
        m_Capacity = 1;
        return;
    }
    memset(m_pString, c, n);
    m_pString[n] = 0;
}

CQELTString::CQELTString(char c) : m_pString(static_cast<char*>(malloc(2))), m_Size(1), m_Capacity(2)
{
    if (!m_pString) {
        m_pString = static_cast<char*>(calloc(1, 1));
        m_Size = 0;
        m_Capacity = 1;
        return;
    }
    m_pString[0] = c;
    m_pString[1] = 0;
}

CQELTString::~CQELTString()
{
    free(m_pString);
}

CQELTString& CQELTString::assign(const char* text, size_t n)
{
    if (!text)
        n = 0;
    // Strictly less, because n bytes of text need n + 1 bytes of buffer. memmove is needed because
    // the source may overlap this buffer, as when a string is assigned a part of itself.
    if (n < m_Capacity) {
        if (n)
            memmove(m_pString, text, n);
    } else {
        // The text may lie inside the old buffer: copy it before the old buffer goes.
        char* fresh = static_cast<char*>(malloc(n + 1));
        if (!fresh)
            return *this;
        memcpy(fresh, text, n);
        free(m_pString);
        m_pString = fresh;
        m_Capacity = n + 1;
    }
    m_pString[n] = 0;
    m_Size = n;
    return *this;
}

CQELTString& CQELTString::assign(const char* text)
{
    if (!text) {
        // Null text empties the string but keeps an existing buffer for reuse; a byte is allocated
        // only when there is no capacity at all.
        if (m_Capacity == 0 && !allocateExactly(1))
            return *this;
        m_pString[0] = 0;
        m_Size = 0;
        return *this;
    }
    return assign(text, strlen(text));
}

CQELTString& CQELTString::assign(const CQELTString& s)
{
    if (&s == this)
        return *this;
    return assign(s.m_pString, s.m_Size);
}

// Limits the range to s before copying. s may be this string: assigning "hello" its own range 1, 3
// gives "ell" through the overlapping move.
CQELTString& CQELTString::assign(const CQELTString& s, size_t pos, size_t n)
{
    if (pos > s.m_Size)
        pos = s.m_Size;
    if (n == npos || n > s.m_Size - pos)
        n = s.m_Size - pos;
    return assign(s.m_pString + pos, n);
}

CQELTString& CQELTString::assign(size_t n, char c)
{
    // The old text is about to be overwritten, so the buffer is replaced without copying it.
    if (n >= m_Capacity && !allocateExactly(n + 1))
        return *this;
    memset(m_pString, c, n);
    m_pString[n] = 0;
    m_Size = n;
    return *this;
}

CQELTString& CQELTString::operator=(const CQELTString& s)
{
    return assign(s);
}

CQELTString& CQELTString::operator=(const char* text)
{
    return assign(text);
}

CQELTString& CQELTString::operator=(char c)
{
    // One character and its terminator need two bytes.
    if (m_Capacity < 2 && !allocateExactly(2))
        return *this;
    m_pString[0] = c;
    m_pString[1] = 0;
    m_Size = 1;
    return *this;
}

CQELTString& CQELTString::append(const char* text)
{
    if (!text)
        return *this;
    return append(text, strlen(text));
}

CQELTString& CQELTString::append(const char* text, size_t n)
{
    if (!text || n == 0)
        return *this;
    // With 3 bytes stored and 2 to add, 6 bytes are required. Growth leaves no spare room, so a
    // series of appends reallocates each time unless reserve was called first.
    if (m_Capacity < m_Size + n + 1) {
        // Exactly as large as needed; the appended text may lie inside the old buffer.
        char* fresh = static_cast<char*>(malloc(m_Size + n + 1));
        if (!fresh)
            return *this;
        // Both copies must be done before the free, since text may point into the buffer being
        // released. The old terminator is left behind and a new one is written below.
        memcpy(fresh, m_pString, m_Size);
        memcpy(fresh + m_Size, text, n);
        free(m_pString);
        m_pString = fresh;
        m_Capacity = m_Size + n + 1;
    } else {
        memmove(m_pString + m_Size, text, n);
    }
    m_Size += n;
    m_pString[m_Size] = 0;
    return *this;
}

CQELTString& CQELTString::append(const CQELTString& s)
{
    return append(s.m_pString, s.m_Size);
}

CQELTString& CQELTString::append(const CQELTString& s, size_t pos, size_t n)
{
    // A start beyond the end adds nothing. The limit on n that follows also turns npos into the
    // rest of s.
    if (pos > s.m_Size)
        return *this;
    if (n > s.m_Size - pos)
        n = s.m_Size - pos;
    return append(s.m_pString + pos, n);
}

CQELTString& CQELTString::append(size_t n, char c)
{
    if (n == 0)
        return *this;
    // growExactly keeps the present text, which allocateExactly would drop.
    if (m_Capacity < m_Size + n + 1 && !growExactly(m_Size + n + 1))
        return *this;
    memset(m_pString + m_Size, c, n);
    m_Size += n;
    m_pString[m_Size] = 0;
    return *this;
}

void CQELTString::push_back(char c)
{
    // Room is needed for the new character and the terminator after it. When memory runs out the
    // character is dropped and the string stays as it was.
    if (m_Capacity < m_Size + 2 && !growExactly(m_Size + 2))
        return;
    m_pString[m_Size++] = c;
    m_pString[m_Size] = 0;
}

CQELTString& CQELTString::operator+=(const char* text)
{
    return append(text);
}

CQELTString& CQELTString::operator+=(const CQELTString& s)
{
    return append(s);
}

CQELTString& CQELTString::operator+=(char c)
{
    push_back(c);
    return *this;
}

// n counts characters, so the buffer gets n + 1 bytes. A capacity above n already suffices, which
// also means the buffer does not shrink here.
void CQELTString::reserve(size_t n)
{
    if (n < m_Capacity)
        return;
    // The result goes to a separate pointer because a failed realloc leaves the old block valid
    // and still owned.
    char* fresh = static_cast<char*>(realloc(m_pString, n + 1));
    if (!fresh)
        return;
    m_pString = fresh;
    m_Capacity = n + 1;
}

void CQELTString::resize(size_t n, char c)
{
    // Shortening moves the terminator and keeps the buffer. Growing pads with c: "ab" resized to 5
    // with 'x' becomes "abxxx".
    if (n <= m_Size) {
        m_Size = n;
        m_pString[n] = 0;
        return;
    }
    append(n - m_Size, c);
}

void CQELTString::clear()
{
    // The buffer is exchanged for a one-byte one, so reserved room is given up; resize(0, c) keeps
    // it. If the small allocation fails, the text is emptied in place.
    char* fresh = static_cast<char*>(calloc(1, 1));
    if (!fresh) {
        m_pString[0] = 0;
        m_Size = 0;
        return;
    }
    free(m_pString);
    m_pString = fresh;
    m_Size = 0;
    m_Capacity = 1;
}

// Exchanges the buffers and their sizes without allocating, so it cannot fail; each object then
// frees the buffer it received.
void CQELTString::swap(CQELTString& other)
{
    char* p = m_pString;
    m_pString = other.m_pString;
    other.m_pString = p;
    size_t t = m_Size;
    m_Size = other.m_Size;
    other.m_Size = t;
    t = m_Capacity;
    m_Capacity = other.m_Capacity;
    other.m_Capacity = t;
}

CQELTString& CQELTString::erase(size_t pos, size_t n)
{
    // The bounds are tested by subtraction so that pos + n cannot overflow. A count that is npos
    // or reaches the end falls through to plain truncation at pos.
    if (n != npos && pos < m_Size && n < m_Size - pos) {
        // The + 1 carries the terminator along: erasing 2 bytes at 1 from "abcdef" moves the 4
        // bytes "def" and its zero, giving "adef".
        memmove(m_pString + pos, m_pString + pos + n, m_Size - pos - n + 1);
        m_Size -= n;
    } else if (pos <= m_Size) {
        m_Size = pos;
        m_pString[pos] = 0;
    } else {
        // A position beyond the end lengthens the string to pos, filling with zero bytes.
        resize(pos, 0);
    }
    return *this;
}

// Writes no terminator and returns the requested n, even when fewer bytes were available: "hello"
// with n 10 and pos 3 writes 2 bytes and returns 10.
size_t CQELTString::copy(char* dst, size_t n, size_t pos) const
{
    if (!dst)
        return 0;
    if (pos < m_Size) {
        const size_t count = n < m_Size - pos ? n : m_Size - pos;
        memcpy(dst, m_pString + pos, count);
    }
    return n;
}

int CQELTString::compare(const CQELTString& s) const
{
    return strcmp(m_pString, s.m_pString);
}

int CQELTString::compare(const char* text) const
{
    // Null compares like an empty text here, whereas operator== with null is false even for an
    // empty string.
    return strcmp(m_pString, text ? text : "");
}

// n limits both sides, so "texture" from 0 with n = 3 equals "text": both are cut to "tex".
int CQELTString::compare(size_t pos, size_t n, const CQELTString& s) const
{
    const size_t start = pos < m_Size ? pos : m_Size;
    const size_t na = n < m_Size - start ? n : m_Size - start;
    const size_t nb = n < s.m_Size ? n : s.m_Size;
    return compareRanges(m_pString + start, na, s.m_pString, nb);
}

// The two sides have separate limits, n for this string and m for s. "tex" against all of "text"
// gives -1.
int CQELTString::compare(size_t pos, size_t n, const CQELTString& s, size_t pos2, size_t m) const
{
    const size_t start = pos < m_Size ? pos : m_Size;
    const size_t na = n < m_Size - start ? n : m_Size - start;
    const size_t start2 = pos2 < s.m_Size ? pos2 : s.m_Size;
    const size_t nb = m < s.m_Size - start2 ? m : s.m_Size - start2;
    return compareRanges(m_pString + start, na, s.m_pString + start2, nb);
}

// Passes the full text length as the second limit, so text is not cut to n as s is in the overload
// taking a string and no second range.
int CQELTString::compare(size_t pos, size_t n, const char* text) const
{
    const size_t length = safeLength(text);
    return compare(pos, n, text, length);
}

int CQELTString::compare(size_t pos, size_t n, const char* text, size_t m) const
{
    const size_t length = safeLength(text);
    const size_t start = pos < m_Size ? pos : m_Size;
    const size_t na = n < m_Size - start ? n : m_Size - start;
    // m is limited to the measured length, so text must be terminated even when m is given.
    const size_t nb = m < length ? m : length;
    return compareRanges(m_pString + start, na, text ? text : "", nb);
}

bool CQELTString::operator<(const CQELTString& s) const
{
    return strcmp(m_pString, s.m_pString) < 0;
}

bool CQELTString::operator==(const CQELTString& s) const
{
    return strcmp(m_pString, s.m_pString) == 0;
}

bool CQELTString::operator!=(const CQELTString& s) const
{
    return strcmp(m_pString, s.m_pString) != 0;
}

bool CQELTString::operator==(const char* text) const
{
    // The null test comes first because strcmp must not receive a null pointer.
    return text && strcmp(m_pString, text) == 0;
}

bool CQELTString::operator!=(const char* text) const
{
    return !text || strcmp(m_pString, text) != 0;
}

size_t CQELTString::find(const char* text, size_t pos, size_t n) const
{
    if (!text || n > m_Size || pos >= m_Size)
        return npos;
    const size_t textLength = strlen(text);
    const size_t nb = n < textLength ? n : textLength;
    for (size_t i = pos; i < m_Size; ++i) {
        // Near the end fewer than n bytes are left, so na drops below nb and the candidate is
        // rejected before memcmp could read too far. In "hello", "lo" with n = 2 matches at 3.
        const size_t na = n < m_Size - i ? n : m_Size - i;
        if (na == nb && memcmp(m_pString + i, text, na) == 0)
            return i;
    }
    return npos;
}

size_t CQELTString::find(const char* text, size_t pos) const
{
    if (!text)
        return npos;
    // An empty text has length 0 and matches at pos, as long as pos is below the length.
    return find(text, pos, strlen(text));
}

size_t CQELTString::find(const CQELTString& s, size_t pos) const
{
    // An empty needle is reported as not found here, unlike in the overload taking a char pointer.
    // Needles longer than the string are ruled out too.
    if (s.m_Size == 0 || s.m_Size > m_Size || pos >= m_Size)
        return npos;
    for (size_t i = pos; i + s.m_Size <= m_Size; ++i)
        if (memcmp(m_pString + i, s.m_pString, s.m_Size) == 0)
            return i;
    return npos;
}

size_t CQELTString::find(char c, size_t pos) const
{
    return find_first_of(c, pos);
}

// Matches the n bytes of text as one contiguous run, not as a set like find_first_of. A count of 0
// is raised to 1, so the first byte of text is then searched for.
size_t CQELTString::find_first_ofn(const char* text, size_t pos, size_t n) const
{
    if (!text || strlen(m_pString) < n || pos >= m_Size)
        return npos;
    const size_t m = n < 1 ? 1 : n;
    for (size_t i = pos; i + m <= m_Size; ++i)
        if (memcmp(m_pString + i, text, m) == 0)
            return i;
    return npos;
}

size_t CQELTString::find_first_of(char c, size_t pos) const
{
    // A lone char has no terminator behind it, so its address is passed with an explicit length of
    // 1; the other char overloads of the searches do the same.
    return find_first_of(&c, pos, 1);
}

size_t CQELTString::find_first_of(const char* text, size_t pos) const
{
    return find_first_of(text, pos, safeLength(text));
}

size_t CQELTString::find_first_of(const char* text, size_t pos, size_t n) const
{
    return findByMembership(m_pString, m_Size, pos, text, n, true, false);
}

size_t CQELTString::find_first_of(const CQELTString& s, size_t pos) const
{
    return find_first_of(s.m_pString, pos, s.m_Size);
}

size_t CQELTString::find_first_not_of(char c, size_t pos) const
{
    return find_first_not_of(&c, pos, 1);
}

size_t CQELTString::find_first_not_of(const char* text, size_t pos) const
{
    return find_first_not_of(text, pos, safeLength(text));
}

size_t CQELTString::find_first_not_of(const char* text, size_t pos, size_t n) const
{
    // The first flag asks for bytes outside the set. An empty or null set excludes nothing, so any
    // pos below the length is returned.
    return findByMembership(m_pString, m_Size, pos, text, n, false, false);
}

size_t CQELTString::find_first_not_of(const CQELTString& s, size_t pos) const
{
    return find_first_not_of(s.m_pString, pos, s.m_Size);
}

size_t CQELTString::find_last_of(char c, size_t pos) const
{
    return find_last_of(&c, pos, 1);
}

size_t CQELTString::find_last_of(const char* text, size_t pos) const
{
    return find_last_of(text, pos, safeLength(text));
}

size_t CQELTString::find_last_of(const char* text, size_t pos, size_t n) const
{
    // pos counts back from the last character. In "a.b.c" a search for '.' finds 3 from pos 0, but
    // 1 from pos 2, because it starts at index 2.
    return findByMembership(m_pString, m_Size, pos, text, n, true, true);
}

size_t CQELTString::find_last_of(const CQELTString& s, size_t pos) const
{
    return find_last_of(s.m_pString, pos, s.m_Size);
}

size_t CQELTString::find_last_not_of(char c, size_t pos) const
{
    return find_last_not_of(&c, pos, 1);
}

size_t CQELTString::find_last_not_of(const char* text, size_t pos) const
{
    return find_last_not_of(text, pos, safeLength(text));
}

size_t CQELTString::find_last_not_of(const char* text, size_t pos, size_t n) const
{
    return findByMembership(m_pString, m_Size, pos, text, n, false, true);
}

size_t CQELTString::find_last_not_of(const CQELTString& s, size_t pos) const
{
    return find_last_not_of(s.m_pString, pos, s.m_Size);
}

size_t CQELTString::find_next_occurance_of(char c, size_t pos) const
{
    return find_next_occurance_of(&c, pos, 1);
}

size_t CQELTString::find_next_occurance_of(const char* text, size_t pos) const
{
    return find_next_occurance_of(text, pos, safeLength(text));
}

// Finds the whole n-byte needle and returns the length, not npos, when there is none, so the
// result can serve directly as the end of a piece. In "a,b" a search for ',' from 2 returns 3.
size_t CQELTString::find_next_occurance_of(const char* text, size_t pos, size_t n) const
{
    if (pos >= m_Size)
        return m_Size;
    if (!text || n == 0)
        return pos;
    for (size_t i = pos; i < m_Size; ++i)
        if (occursAt(m_pString, m_Size, i, text, n))
            return i;
    return m_Size;
}

size_t CQELTString::find_next_occurance_of(const CQELTString& s, size_t pos) const
{
    return find_next_occurance_of(s.m_pString, pos, s.m_Size);
}

int CQELTString::find_previous_occurance_of(char c, size_t pos) const
{
    return find_previous_occurance_of(&c, pos, 1);
}

int CQELTString::find_previous_occurance_of(const char* text, size_t pos) const
{
    return find_previous_occurance_of(text, pos, safeLength(text));
}

// Walks down from pos, itself included, to index 1. The result is signed so that -1 can mean
// nothing was found; callers compare with that and not with npos.
int CQELTString::find_previous_occurance_of(const char* text, size_t pos, size_t n) const
{
    if (pos == 0)
        return -1;
    if (!text || n == 0)
        return static_cast<int>(pos);
    // A start beyond the text cannot hold the needle; begin at the last index instead.
    for (size_t i = pos < m_Size ? pos : m_Size; i >= 1; --i)
        if (occursAt(m_pString, m_Size, i, text, n))
            return static_cast<int>(i);
    return -1;
}

int CQELTString::find_previous_occurance_of(const CQELTString& s, size_t pos) const
{
    return find_previous_occurance_of(s.m_pString, pos, s.m_Size);
}

size_t CQELTString::find_number_of(char c, size_t pos) const
{
    return find_number_of(&c, pos, 1);
}

size_t CQELTString::find_number_of(const char* text, size_t pos) const
{
    return find_number_of(text, pos, safeLength(text));
}

size_t CQELTString::find_number_of(const char* text, size_t pos, size_t n) const
{
    if (pos >= m_Size)
        return 0;
    // An empty needle is counted once for each remaining character.
    if (!text || n == 0)
        return m_Size - pos;
    size_t count = 0;
    // The index moves by one even after a match, so overlapping occurrences count: "aa" is found
    // twice in "aaa".
    for (size_t i = pos; i < m_Size; ++i)
        if (occursAt(m_pString, m_Size, i, text, n))
            ++count;
    return count;
}

size_t CQELTString::find_number_of(const CQELTString& s, size_t pos) const
{
    return find_number_of(s.m_pString, pos, s.m_Size);
}

CQELTString CQELTString::left(size_t n) const
{
    if (n >= m_Size)
        return *this;
    return CQELTString(*this, 0, n);
}

CQELTString CQELTString::right(size_t n) const
{
    // This test also keeps m_Size - n from wrapping. For "hello" and n = 2 the copy starts at 3
    // and gives "lo".
    if (n >= m_Size)
        return *this;
    return CQELTString(*this, m_Size - n, n);
}

CQELTString CQELTString::substr(size_t pos, size_t n) const
{
    // The range constructor does the limiting, so a pos beyond the end yields an empty string.
    return CQELTString(*this, pos, n);
}

CQELTString& CQELTString::toLower()
{
    // Changes only the letters A to Z, independent of the locale, and stops at the first zero
    // byte, even one inside the stored length.
    for (char* p = m_pString; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    return *this;
}

CQELTString& CQELTString::toUpper()
{
    for (char* p = m_pString; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return *this;
}

CQELTString& CQELTString::substitute(char from, char to, bool all)
{
    // Runs over the stored length, so characters after an embedded zero byte are replaced as well.
    for (size_t i = 0; i < m_Size; ++i) {
        if (m_pString[i] == from) {
            m_pString[i] = to;
            if (!all)
                break;
        }
    }
    return *this;
}

CQELTString& CQELTString::substitute(const char* from, const char* to, bool all)
{
    if (m_Size == 0)
        return *this;
    // Both texts are copied first: they may point into this string.
    const CQELTString source(from);
    const CQELTString target(to);
    const size_t m = source.m_Size;
    // Replacing every empty occurrence would never end: such a call leaves the string unchanged.
    if (m == 0 && all)
        return *this;
    size_t n = 0;
    // m_Size is read again on each pass because swap installs a text whose length may differ.
    while (n + m <= m_Size) {
        // An empty source gets here only when a single replacement was asked for, and it matches
        // at once, putting the target at the front.
        if (m == 0 || memcmp(m_pString + n, source.m_pString, m) == 0) {
            CQELTString rebuilt(*this, 0, n);
            rebuilt.append(target);
            rebuilt.append(m_pString + n + m, m_Size - n - m);
            swap(rebuilt);
            if (!all)
                break;
            // Skipping the inserted text keeps it from being searched again. Replacing "a" by "aa"
            // in "aba" goes through "aaba" with n = 2 to "aabaa", and then ends.
            n += target.m_Size;
        } else {
            ++n;
        }
    }
    return *this;
}

CQELTString CQELTString::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CQELTString result = formatList(fmt, args);
    va_end(args);
    // The text is complete before this string changes, so an argument may point into this string's
    // own buffer. The result is both stored here and returned; a null or failed format leaves both
    // empty.
    assign(result.c_str());
    return result;
}

// Uses the same formatter as format, so numbered arguments depend on what the platform's vsnprintf
// accepts.
CQELTString CQELTString::formatPositional(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CQELTString result = formatList(fmt, args);
    va_end(args);
    assign(result.c_str());
    return result;
}

CQELTString operator+(const CQELTString& a, const CQELTString& b)
{
    CQELTString result;
    // Since append grows to the exact size, reserving the total first avoids a reallocation for
    // each part.
    result.reserve(a.length() + b.length());
    result.append(a);
    result.append(b);
    return result;
}

CQELTString operator+(const CQELTString& a, const char* b)
{
    // A null b measures 0 and append ignores it, so the result is a copy of a.
    const size_t nb = safeLength(b);
    CQELTString result;
    result.reserve(a.length() + nb);
    result.append(a);
    result.append(b, nb);
    return result;
}

CQELTString operator+(const CQELTString& a, char b)
{
    CQELTString result;
    result.reserve(a.length() + 1);
    result.append(a);
    result.push_back(b);
    return result;
}

CQELTString operator+(const char* a, const CQELTString& b)
{
    const size_t na = safeLength(a);
    CQELTString result;
    result.reserve(na + b.length());
    result.append(a, na);
    result.append(b);
    return result;
}

CQELTString operator+(char a, const CQELTString& b)
{
    CQELTString result;
    result.reserve(1 + b.length());
    result.push_back(a);
    result.append(b);
    return result;
}

CQELTString QELTStringGetFileExtension(const CQELTString& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == CQELTString::npos)
        return CQELTString();
    // The dot is kept, so "image.png" gives ".png".
    return path.substr(dot);
}

CQELTString QELTStringGetContainingDirectoryPath(const CQELTString& path)
{
    size_t separator = path.find_last_of('/');
    // A backslash is looked for only when the path has no slash, so in a mixed path the last slash
    // decides.
    if (separator == CQELTString::npos)
        separator = path.find_last_of('\\');
    // A separator at index 0 gives an empty result, just like a path without one: "/file" has ""
    // and "a/b/c" has "a/b".
    if (separator == CQELTString::npos || separator == 0)
        return CQELTString();
    return path.substr(0, separator);
}

CQELTString QELTStringGetFileName(const CQELTString& path)
{
    size_t separator = path.find_last_of('/');
    if (separator == CQELTString::npos)
        separator = path.find_last_of('\\');
    if (separator == CQELTString::npos)
        return path;
    // A path ending in its separator starts the copy at the length, which yields an empty name.
    return path.substr(separator + 1);
}

CQELTString QELTStringStripWhiteSpaceFromStartOf(const CQELTString& text)
{
    size_t start = 0;
    while (start < text.length() && isStripSpace(text[start]))
        ++start;
    // Text with nothing but strippable characters is returned unchanged, not emptied; stripping
    // from the end does the same.
    if (start == text.length())
        return text;
    return text.substr(start);
}

CQELTString QELTStringStripWhiteSpaceFromEndOf(const CQELTString& text)
{
    size_t end = text.length();
    // end is one past the last kept character, so the byte tested is end - 1 and the loop must
    // stop at 0.
    while (end > 0 && isStripSpace(text[end - 1]))
        --end;
    if (end == 0)
        return text;
    return text.substr(0, end);
}

CQELTString QELTStringFromFormattedStr(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // A null format or a formatting error shows up as an empty string, which callers cannot tell
    // from a format that produced no text.
    CQELTString result = formatList(fmt, args);
    va_end(args);
    return result;
}

CQELTString QELTStringFromFormattedStrPositional(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CQELTString result = formatList(fmt, args);
    va_end(args);
    return result;
}

} // namespace qeltexture
