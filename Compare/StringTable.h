#pragma once
// Shared machinery of the tool's static text tables: a block of NUL-terminated texts stored one
// after another, the byte offset of each text computed from the block at compile time, and the
// filling step that turns offsets into text pointers.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qelcompare {

/// @brief Byte offsets of the first N NUL-terminated texts of a block, plus a final 0 entry.
template <size_t N, size_t BlockSize>
constexpr std::array<uint32_t, N + 1> TextBlockOffsets(const char (&block)[BlockSize])
{
    std::array<uint32_t, N + 1> offsets{};
    size_t text = 0;
    size_t start = 0;
    for (size_t i = 0; i < BlockSize && text < N; ++i) {
        if (block[i] == '\0') {
            offsets[text++] = static_cast<uint32_t>(start);
            start = i + 1;
        }
    }
    offsets[N] = 0;
    return offsets;
}

/// @brief Number of NUL-terminated texts in a block (the literal's own final NUL excluded).
template <size_t BlockSize>
constexpr size_t TextBlockCount(const char (&block)[BlockSize])
{
    size_t count = 0;
    for (size_t i = 0; i + 1 < BlockSize; ++i)
        if (block[i] == '\0')
            ++count;
    return count;
}

/// A static text table of N texts in one language, British English, filled on first use by the
/// Derived table's Initialise. Derived adds its text numbers and CStrText.
template <typename Derived, int N>
class CTextTable {
public:
    /// The languages the table holds.
    enum ELanguages : int32_t { eBritishEnglish = 0, eNumLanguages = 1 };

    /// @brief The name of a language, filling the table on first use.
    static const char* LangNameAsCStrText(ELanguages language)
    {
        if (!m_bInit)
            Derived::Initialise(m_eLang);
        return m_LangNameCStrText[language];
    }
    /// @brief Chooses the current language.
    static void SetLanguage(ELanguages language) { m_eLang = language; }

protected:
    /// @brief Text n of the current language, filling the table on first use.
    static const char* textOf(int n)
    {
        if (!m_bInit)
            Derived::Initialise(m_eLang);
        return m_CStrText[m_eLang][n];
    }
    /// @brief Points the texts of the one language into the block and marks the table filled.
    static void fill(const uint32_t* offsets, const char* block, const char* languageName);

    static ELanguages m_eLang;
    static bool m_bInit;
    static const char* m_CStrText[eNumLanguages][N];
    static const char* m_LangNameCStrText[eNumLanguages];
};

// Constant-initialised, so the tables work from other files' static initialisers.
template <typename Derived, int N>
typename CTextTable<Derived, N>::ELanguages CTextTable<Derived, N>::m_eLang = CTextTable<Derived, N>::eBritishEnglish;
template <typename Derived, int N>
bool CTextTable<Derived, N>::m_bInit = false;
template <typename Derived, int N>
const char* CTextTable<Derived, N>::m_CStrText[CTextTable<Derived, N>::eNumLanguages][N] = {};
template <typename Derived, int N>
const char* CTextTable<Derived, N>::m_LangNameCStrText[CTextTable<Derived, N>::eNumLanguages] = {};

} // namespace qelcompare

/// @brief Points every entry of a text row at its text in the block and the name slot at the name.
template <size_t N>
void InitialiseType_CString(const char* (&row)[N], const uint32_t* offsets, const char* block,
                            const char*& nameSlot, uint32_t nameOffset, const char* nameBlock)
{
    for (size_t i = 0; i < N; ++i)
        row[i] = block + offsets[i];
    nameSlot = nameBlock + nameOffset;
}

template <typename Derived, int N>
void qelcompare::CTextTable<Derived, N>::fill(const uint32_t* offsets, const char* block, const char* languageName)
{
    InitialiseType_CString(m_CStrText[eBritishEnglish], offsets, block, m_LangNameCStrText[eBritishEnglish], 0,
                           languageName);
    m_bInit = true;
}
