#pragma once
// The text type of the library and the tool: a growable, always NUL-terminated byte string with
// exact-size growth, plus the path and formatting helpers built on it.
#include <cstddef>

namespace qeltexture {

class CQELTString {
public:
    /// The all-ones size: "up to the end" as a count, "not found" as a search result.
    static const size_t npos;

    /// @brief Builds an empty string with a one-byte zeroed buffer.
    CQELTString();
    /// @brief Builds from a NUL-terminated text (n npos, null gives empty) or exactly n bytes of it.
    CQELTString(const char* text, size_t n = npos);
    /// @brief Builds from n bytes of s starting at pos (n npos: to the end); also the copy constructor.
    CQELTString(const CQELTString& s, size_t pos = 0, size_t n = npos);
    /// @brief Builds n copies of c.
    CQELTString(size_t n, char c);
    /// @brief Builds a one-character string.
    CQELTString(char c);
    /// @brief Frees the buffer.
    virtual ~CQELTString();

    /// @brief Assigns n bytes of text, reusing the buffer when it is large enough.
    CQELTString& assign(const char* text, size_t n);
    /// @brief Assigns a NUL-terminated text; a null text gives the empty string.
    CQELTString& assign(const char* text);
    /// @brief Assigns a copy of s.
    CQELTString& assign(const CQELTString& s);
    /// @brief Assigns n bytes of s from pos (n npos: to the end).
    CQELTString& assign(const CQELTString& s, size_t pos, size_t n);
    /// @brief Assigns n copies of c.
    CQELTString& assign(size_t n, char c);
    /// @brief Assigns a copy of s.
    CQELTString& operator=(const CQELTString& s);
    /// @brief Assigns a NUL-terminated text.
    CQELTString& operator=(const char* text);
    /// @brief Assigns one character.
    CQELTString& operator=(char c);

    /// @brief Appends a NUL-terminated text; a null text changes nothing.
    CQELTString& append(const char* text);
    /// @brief Appends n bytes of text.
    CQELTString& append(const char* text, size_t n);
    /// @brief Appends the bytes of s.
    CQELTString& append(const CQELTString& s);
    /// @brief Appends s's bytes from pos, n clamped to what s holds; nothing when pos is past s's end.
    CQELTString& append(const CQELTString& s, size_t pos, size_t n);
    /// @brief Appends n copies of c.
    CQELTString& append(size_t n, char c);
    /// @brief Appends one byte.
    void push_back(char c);
    /// @brief Appends a NUL-terminated text.
    CQELTString& operator+=(const char* text);
    /// @brief Appends the bytes of s.
    CQELTString& operator+=(const CQELTString& s);
    /// @brief Appends one byte.
    CQELTString& operator+=(char c);

    /// @brief Bytes of text without the terminator.
    size_t length() const { return m_Size; }
    /// @brief Bytes of text without the terminator.
    size_t size() const { return m_Size; }
    /// @brief Bytes held by the buffer, terminator included.
    size_t capacity() const { return m_Capacity; }
    /// @brief The largest length a string may have.
    size_t max_size() const { return 0x7FFFFFFF; }
    /// @brief True when the length is 0.
    bool empty() const { return m_Size == 0; }
    /// @brief The NUL-terminated buffer.
    const char* c_str() const { return m_pString; }
    /// @brief The NUL-terminated buffer.
    const char* data() const { return m_pString; }
    /// @brief Byte i (unguarded).
    const char& operator[](size_t i) const { return m_pString[i]; }
    /// @brief Byte i (unguarded).
    char& operator[](size_t i) { return m_pString[i]; }
    /// @brief Grows the buffer to n + 1 bytes when n is at least the capacity.
    void reserve(size_t n);
    /// @brief Cuts the text to n bytes or pads it with c up to n bytes.
    void resize(size_t n, char c = 0);
    /// @brief Empties the string and replaces its buffer by a fresh one-byte buffer.
    void clear();
    /// @brief Exchanges buffer, length and capacity with other.
    void swap(CQELTString& other);
    /// @brief Removes n bytes at pos, or cuts the text at pos, or pads it with zeros up to pos.
    CQELTString& erase(size_t pos = 0, size_t n = npos);
    /// @brief Copies up to n bytes from pos into dst without a terminator; returns n (0 for a null dst).
    size_t copy(char* dst, size_t n, size_t pos = 0) const;

    /// @brief strcmp of the two texts.
    int compare(const CQELTString& s) const;
    /// @brief strcmp of the two texts.
    int compare(const char* text) const;
    /// @brief Compares n bytes from pos with s's first n bytes (signed byte order, then length).
    int compare(size_t pos, size_t n, const CQELTString& s) const;
    /// @brief Compares n bytes from pos with at most m bytes of s from pos2.
    int compare(size_t pos, size_t n, const CQELTString& s, size_t pos2, size_t m) const;
    /// @brief Compares n bytes from pos with text's first n bytes.
    int compare(size_t pos, size_t n, const char* text) const;
    /// @brief Compares n bytes from pos with text's first m bytes.
    int compare(size_t pos, size_t n, const char* text, size_t m) const;
    /// @brief True when strcmp orders this text first.
    bool operator<(const CQELTString& s) const;
    /// @brief True when strcmp finds the texts equal.
    bool operator==(const CQELTString& s) const;
    /// @brief True when strcmp finds the texts different.
    bool operator!=(const CQELTString& s) const;
    /// @brief True when text is not null and strcmp finds it equal.
    bool operator==(const char* text) const;
    /// @brief True when text is null or strcmp finds it different.
    bool operator!=(const char* text) const;

    /// @brief First index at or after pos where the next bytes equal text's first n bytes.
    size_t find(const char* text, size_t pos, size_t n) const;
    /// @brief First index at or after pos where the NUL-terminated text occurs.
    size_t find(const char* text, size_t pos = 0) const;
    /// @brief First index at or after pos where s occurs; an empty s is never found.
    size_t find(const CQELTString& s, size_t pos = 0) const;
    /// @brief First index at or after pos where c occurs.
    size_t find(char c, size_t pos = 0) const;
    /// @brief First index at or after pos where text's first n bytes occur.
    size_t find_first_ofn(const char* text, size_t pos, size_t n) const;

    /// @brief First index at or after pos holding c.
    size_t find_first_of(char c, size_t pos = 0) const;
    /// @brief First index at or after pos holding any byte of text.
    size_t find_first_of(const char* text, size_t pos = 0) const;
    /// @brief First index at or after pos holding any of text's first n bytes.
    size_t find_first_of(const char* text, size_t pos, size_t n) const;
    /// @brief First index at or after pos holding any byte of s.
    size_t find_first_of(const CQELTString& s, size_t pos = 0) const;

    /// @brief First index at or after pos not holding c.
    size_t find_first_not_of(char c, size_t pos = 0) const;
    /// @brief First index at or after pos holding no byte of text.
    size_t find_first_not_of(const char* text, size_t pos = 0) const;
    /// @brief First index at or after pos holding none of text's first n bytes.
    size_t find_first_not_of(const char* text, size_t pos, size_t n) const;
    /// @brief First index at or after pos holding no byte of s.
    size_t find_first_not_of(const CQELTString& s, size_t pos = 0) const;

    /// @brief Last index, scanning down from length - 1 - pos, holding c.
    size_t find_last_of(char c, size_t pos = 0) const;
    /// @brief Last index, scanning down from length - 1 - pos, holding any byte of text.
    size_t find_last_of(const char* text, size_t pos = 0) const;
    /// @brief Last index, scanning down from length - 1 - pos, holding any of text's first n bytes.
    size_t find_last_of(const char* text, size_t pos, size_t n) const;
    /// @brief Last index, scanning down from length - 1 - pos, holding any byte of s.
    size_t find_last_of(const CQELTString& s, size_t pos = 0) const;

    /// @brief Last index, scanning down from length - 1 - pos, not holding c.
    size_t find_last_not_of(char c, size_t pos = 0) const;
    /// @brief Last index, scanning down from length - 1 - pos, holding no byte of text.
    size_t find_last_not_of(const char* text, size_t pos = 0) const;
    /// @brief Last index, scanning down from length - 1 - pos, holding none of text's first n bytes.
    size_t find_last_not_of(const char* text, size_t pos, size_t n) const;
    /// @brief Last index, scanning down from length - 1 - pos, holding no byte of s.
    size_t find_last_not_of(const CQELTString& s, size_t pos = 0) const;

    /// @brief First index at or after pos where c occurs; the length when none.
    size_t find_next_occurance_of(char c, size_t pos = 0) const;
    /// @brief First index at or after pos where text occurs; the length when none.
    size_t find_next_occurance_of(const char* text, size_t pos = 0) const;
    /// @brief First index at or after pos where text's first n bytes occur; the length when none.
    size_t find_next_occurance_of(const char* text, size_t pos, size_t n) const;
    /// @brief First index at or after pos where s occurs; the length when none.
    size_t find_next_occurance_of(const CQELTString& s, size_t pos = 0) const;

    /// @brief Start index from pos down to 1 where c occurs; -1 when none.
    int find_previous_occurance_of(char c, size_t pos = 0) const;
    /// @brief Start index from pos down to 1 where text occurs; -1 when none.
    int find_previous_occurance_of(const char* text, size_t pos = 0) const;
    /// @brief Start index from pos down to 1 where text's first n bytes occur; -1 when none.
    int find_previous_occurance_of(const char* text, size_t pos, size_t n) const;
    /// @brief Start index from pos down to 1 where s occurs; -1 when none.
    int find_previous_occurance_of(const CQELTString& s, size_t pos = 0) const;

    /// @brief Number of start indices in [pos, length) where c occurs.
    size_t find_number_of(char c, size_t pos = 0) const;
    /// @brief Number of (overlapping) start indices in [pos, length) where text occurs.
    size_t find_number_of(const char* text, size_t pos = 0) const;
    /// @brief Number of (overlapping) start indices in [pos, length) where text's first n bytes occur.
    size_t find_number_of(const char* text, size_t pos, size_t n) const;
    /// @brief Number of (overlapping) start indices in [pos, length) where s occurs.
    size_t find_number_of(const CQELTString& s, size_t pos = 0) const;

    /// @brief New string of the first n bytes.
    CQELTString left(size_t n) const;
    /// @brief New string of the last n bytes.
    CQELTString right(size_t n) const;
    /// @brief New string of n bytes from pos (n npos: to the end).
    CQELTString substr(size_t pos = 0, size_t n = npos) const;
    /// @brief Lower-cases the ASCII letters in place, up to the first NUL.
    CQELTString& toLower();
    /// @brief Upper-cases the ASCII letters in place, up to the first NUL.
    CQELTString& toUpper();
    /// @brief Replaces the first (or every) byte from by to.
    CQELTString& substitute(char from, char to, bool all = true);
    /// @brief Replaces the first (or every) occurrence of from by to, never searching inserted text.
    CQELTString& substitute(const char* from, const char* to, bool all = true);

    /// @brief Formats the printf-style text into this string and returns it as a new string.
    CQELTString format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    /// @brief As format, with positional conversions (%1$d) honoured.
    CQELTString formatPositional(const char* fmt, ...);

private:
    /// @brief Replaces the buffer by a fresh one of exactly n bytes (contents not kept); false on failure.
    bool allocateExactly(size_t n);
    /// @brief Grows the buffer to exactly n bytes keeping the contents; false on failure.
    bool growExactly(size_t n);

    char* m_pString;
    size_t m_Size;
    size_t m_Capacity;
};

/// @brief a followed by b.
CQELTString operator+(const CQELTString& a, const CQELTString& b);
/// @brief a followed by b (a null b counts as empty).
CQELTString operator+(const CQELTString& a, const char* b);
/// @brief a followed by the character b.
CQELTString operator+(const CQELTString& a, char b);
/// @brief a followed by b (a null a counts as empty).
CQELTString operator+(const char* a, const CQELTString& b);
/// @brief The character a followed by b.
CQELTString operator+(char a, const CQELTString& b);

/// @brief From the last '.' to the end, dot included; empty when there is no dot.
CQELTString QELTStringGetFileExtension(const CQELTString& path);
/// @brief The text before the last '/' (else the last '\'); empty when none or at the first byte.
CQELTString QELTStringGetContainingDirectoryPath(const CQELTString& path);
/// @brief The text after the last '/' (else the last '\'); the whole path when there is neither.
CQELTString QELTStringGetFileName(const CQELTString& path);
/// @brief A copy without leading spaces, tabs, line feeds and carriage returns.
CQELTString QELTStringStripWhiteSpaceFromStartOf(const CQELTString& text);
/// @brief A copy without trailing spaces, tabs, line feeds and carriage returns.
CQELTString QELTStringStripWhiteSpaceFromEndOf(const CQELTString& text);
/// @brief A new string holding the printf-style formatted text.
CQELTString QELTStringFromFormattedStr(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/// @brief As QELTStringFromFormattedStr, with positional conversions honoured.
CQELTString QELTStringFromFormattedStrPositional(const char* fmt, ...);

} // namespace qeltexture
