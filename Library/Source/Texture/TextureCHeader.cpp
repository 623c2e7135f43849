// Export of a texture as C source: its native version-3 file image (header record, metadata blocks,
// data) as one array of bytes.
#include <cstdio>

#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// @brief Stores the four little-endian bytes of v at bytes.
void putU32(uint8_t* bytes, uint32_t v)
{
    bytes[0] = uint8_t(v);
    bytes[1] = uint8_t(v >> 8);
    bytes[2] = uint8_t(v >> 16);
    bytes[3] = uint8_t(v >> 24);
}

/// Formatted output that remembers whether every write succeeded.
class CHeaderPrinter {
public:
    /// @brief Prints to an open stream (not owned).
    explicit CHeaderPrinter(FILE* file) : m_pFile(file), m_bOk(file != nullptr) {}
    /// @brief Writes a text unchanged.
    void text(const char* s)
    {
        if (m_bOk && fputs(s, m_pFile) < 0) m_bOk = false;
    }
    /// @brief Writes one byte as "0x%02x,".
    void byte(uint8_t b)
    {
        if (m_bOk && fprintf(m_pFile, "0x%02x,", static_cast<unsigned int>(b)) < 0) m_bOk = false;
    }
    /// @brief True while every write succeeded.
    bool ok() const { return m_bOk; }

private:
    FILE* m_pFile;
    bool m_bOk;
};

/// @brief The array name made a valid C identifier: every character but an ASCII letter, digit or
/// underscore becomes '_', a leading digit gets a '_' before it, and an empty name becomes "_".
CQELTString identifierOf(const CQELTString& name)
{
    CQELTString identifier;
    const char* text = name.c_str();
    const size_t length = name.length();
    if (length == 0 || (text[0] >= '0' && text[0] <= '9')) identifier += "_";
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        identifier += keep ? c : '_';
    }
    return identifier;
}

} // namespace

bool CQELTexture::privateSaveCHeaderFile(FILE* pFile, CQELTString arrayName) const
{
    if (!pFile) return false;
    CHeaderPrinter out(pFile);

    out.text("/********************************************************** \n");
    out.text(" * Brindlecore\n");
    out.text(" **********************************************************/\n");
    out.text("\n");
    out.text("#ifndef A8BIT \n");
    out.text(" #define A8BIT static const unsigned char\n");
    out.text("#endif\n");
    out.text("\n");
    out.text("A8BIT ");
    out.text(identifierOf(arrayName).c_str());
    out.text("[] = {");
    out.text("\n/* Header */\n");

    // The header record exactly as the native container stores it.
    const QELTextureHeaderV3& h = m_sHeader;
    uint8_t record[52];
    const uint32_t fields[13] = {h.u32Version,     h.u32Flags,     uint32_t(h.u64PixelFormat),
                                 uint32_t(h.u64PixelFormat >> 32), h.u32ColourSpace, h.u32ChannelType,
                                 h.u32Height,      h.u32Width,     h.u32Depth,
                                 h.u32NumSurfaces, h.u32NumFaces,  h.u32MIPMapCount,
                                 h.u32MetaDataSize};
    for (int i = 0; i < 13; ++i) putU32(record + 4 * i, fields[i]);
    for (int i = 0; i < 52; ++i) {
        out.byte(record[i]);
        if (i % 4 == 3) out.text("\n");
    }

    if (getMetaDataSize() != 0) {
        out.text("\n/* Meta Data */\n");
        const MetaDataMap* groups = getMetaDataMap();
        for (unsigned int g = 0; g < groups->GetSize(); ++g) {
            const CQELTMap<unsigned int, MetaDataBlock>& blocks = groups->GetValue(g);
            for (unsigned int k = 0; k < blocks.GetSize(); ++k) {
                const MetaDataBlock& block = blocks.GetValue(k);
                const uint32_t words[3] = {block.DevFOURCC, block.u32Key, block.u32DataSize};
                for (uint32_t w : words) {
                    uint8_t b[4];
                    putU32(b, w);
                    for (uint8_t v : b) out.byte(v);
                    out.text("\n");
                }
                // A block holding a size without bytes is written as zeros, as the native
                // container writes it.
                for (uint32_t i = 0; i < block.u32DataSize && out.ok(); ++i) {
                    out.byte(block.Data ? block.Data[i] : 0);
                    if (i % 32 == 31) out.text("\n");
                }
                out.text("\n");
            }
        }
    }

    out.text("\n/* Data */\n");
    for (uint64_t i = 0; m_pTextureData && i < m_stDataSize && out.ok(); ++i) {
        out.byte(m_pTextureData[i]);
        if (i % 32 == 31) out.text("\n");
    }
    out.text("};\n");
    return out.ok();
}

} // namespace qeltexture
