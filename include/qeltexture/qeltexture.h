#pragma once
// The qeltexture library in one header: the string, array and map classes; pixel types, the pixel
// encoder, the texture header and the texture with its container readers and writers (QEL, KTX,
// DDS, ASTC, C header); the RGBA8 bitmap with its image codecs; Transcode and the whole-texture
// operations; and the entry points of the QELTC, ETC, ASTC and small codecs.
//
// All of it lives in namespace qeltexture but for these names, which are global:
// - the container's header records QELTextureHeaderV1, QELTextureHeaderV2 (also named
//   QEL_Texture_Header), QELTextureHeaderV3 and MetaDataBlock, with their constants
//   QELTEX_CURR_IDENT, QELTEX3_HEADERSIZE, QELTEX3_FILE_COMPRESSED, QELTEX3_PREMULTIPLIED,
//   QELTEX_LEGACY_IDENT, QELTEX_V1_HEADERSIZE, QELTEX_V2_HEADERSIZE and the QELTEX_LEGACY_* flags,
//   and the metadata keys EQELTMetaData (eQELTMetaData...);
// - the base functions on those records: QELTGetBitsPerPixel, QELTGetFormatMinDims,
//   QELTGetTextureDataSize, QELTGetTextureDataSize64, QELTMapLegacyTextureEnumToNewFormat and
//   QELTConvertOldTextureHeaderToV3;
// - CQELBitmap, which is qeltexture::CQELBitmap made visible at global scope as well.
// Inside the library, the optimising QELTC compressor kernel keeps its functions, records and
// tables at global scope too (SearchForImageRepresentatives, qeltc_compress, qeltc_decompress, the
// bitmap_*, zio_*, util_* and endian_convert_* families, GlobDebugOutput, ...; its helpers in the
// namespaces amtc and amtc_optimise), and so do the legacy twiddling helpers QELTTextureTwiddle,
// QELTTextureDeTwiddle, QELTTextureLoadTiled and QELTTextureCreate. No header here declares them,
// but they are in the library's link: a program that links it should not define them itself.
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
