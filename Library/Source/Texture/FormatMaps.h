#pragma once
// Translation between the library's pixel description (pixel format, channel type, colour space)
// and the format codes of OpenGL (KTX files), Direct3D (DDS mask and FourCC forms) and DXGI (DDS
// files with the DX10 header). Every function is a pure table lookup.
#include <cstdint>

#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// @brief OpenGL internal, base internal, format, type and type size of a pixel description; false when unknown.
bool getOpenGLFormat(const uint64_t& pixelFormat, const EQELTVariableType& channelType,
                     const EQELTColourSpace& colourSpace, uint32_t& glInternalFormat,
                     uint32_t& glBaseInternalFormat, uint32_t& glFormat, uint32_t& glType,
                     uint32_t& glTypeSize);

/// @brief Direct3D format code (or FourCC) of a pixel description; 0 and false when there is none.
bool getDirect3DFormat(const uint64_t& pixelFormat, const EQELTVariableType& channelType,
                       const EQELTColourSpace& colourSpace, uint32_t& d3dFormat);

/// @brief DXGI format code of a pixel description; 0 and false when there is none.
bool getDirectXGIFormat(const uint64_t& pixelFormat, const EQELTVariableType& channelType,
                        const EQELTColourSpace& colourSpace, uint32_t& dxgiFormat);

/// @brief Pixel description of an OpenGL internal format (glType decides unsized ones); untouched on false.
bool getQuellarFormatOGL(uint64_t& pixelFormat, EQELTVariableType& channelType,
                         EQELTColourSpace& colourSpace, const uint32_t& glInternalFormat,
                         const uint32_t& glFormat, const uint32_t& glType);

/// @brief Pixel description and pre-multiplied flag of a Direct3D code or FourCC; untouched on false.
bool getQuellarFormatD3D(uint64_t& pixelFormat, EQELTVariableType& channelType,
                         EQELTColourSpace& colourSpace, bool& isPreMultiplied,
                         const uint32_t& d3dFormat);

/// @brief Pixel description of a DXGI format code; untouched on false.
bool getQuellarFormatDXGI(uint64_t& pixelFormat, EQELTVariableType& channelType,
                          EQELTColourSpace& colourSpace, const uint32_t& dxgiFormat);

} // namespace qeltexture
