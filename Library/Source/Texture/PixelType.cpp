/*
 * Maps layout letters to channel names and channel types to element widths, statelessly, with 0
 * for unknown input.
 */
#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

EChannelName QELTChannelNameFromLetter(uint8_t letter)
{
    switch (letter) {
    case 'r':
        return eRed;
    case 'g':
        return eGreen;
    case 'b':
        return eBlue;
    case 'a':
        return eAlpha;
    case 'l':
        return eLuminance;
    case 'i':
        return eIntensity;
    case 'x':
        return eUnspecified;
    default:
        return eNoChannel;
    }
}

uint32_t QELTGetVariableTypeBits(EQELTVariableType type)
{
    // Relies on the enumerators being grouped by ascending width: type 5 fails this bound, passes
    // the next and gives 16.
    if (type <= eQELTVarTypeSignedByte)
        return 8;
    if (type <= eQELTVarTypeSignedShort)
        return 16;
    if (type <= eQELTVarTypeUnsignedFloat)
        return 32;
    return 0;
}

} // namespace qeltexture
