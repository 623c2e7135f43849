#pragma once
// The qeltexture library in one header: the string, array and map classes; pixel types, the pixel
// encoder, the texture header and the texture with its container readers and writers (QEL, KTX,
// DDS, ASTC, C header); the RGBA8 bitmap with its image codecs; Transcode and the whole-texture
// operations; and the entry points of the QELTC, ETC, ASTC and small codecs. Everything lives in
// namespace qeltexture.
//
// Every header named here is installed with this one, under include/qeltexture/ at its path in
// the source tree, and nothing else is: a header that one of these includes is named here too.

// Base classes
#include "Tools/QELTArray.h"
#include "Tools/QELTMap.h"
#include "Tools/QELTOverflow.h"
#include "Tools/QELTString.h"
#include "Tools/QELTTextureUtils.h"

// Texture model and files
#include "Library/Source/Texture/LegacyQEL.h"
#include "Library/Source/Texture/Pixel.h"
#include "Library/Source/Texture/PixelEncoder.h"
#include "Library/Source/Texture/PixelType.h"
#include "Library/Source/Texture/Texture.h"
#include "Library/Source/Texture/TextureHeader.h"

// Images
#include "Image/QELBitmap.h"
#include "Image/QELImageIO.h"

// Transcoding and whole-texture operations
#include "Library/Source/Processing/Alpha.h"
#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Processing/Dither.h"
#include "Library/Source/Processing/MIPMaps.h"
#include "Library/Source/Processing/NormalMap.h"
#include "Library/Source/Processing/Resample.h"
#include "Library/Source/Processing/Resize.h"
#include "Library/Source/Processing/Rotate.h"
#include "Library/Source/Processing/Transcode.h"

// Codec entry points
#include "Library/Source/Codecs/ASTC.h"
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCCompress.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "Library/Source/Codecs/SmallCodecs.h"
