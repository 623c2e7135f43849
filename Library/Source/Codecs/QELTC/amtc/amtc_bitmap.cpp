/*
 * Keeps 32-bit pixel images in memory and offers creation, resizing, pixel access, rectangle
 * fills, lines and copies with quarter turns or mirroring. Pixels are indexed column first,
 * pixels[x][y], and a word holds alpha in its top byte, then red, green and blue. A bitmap owns
 * its storage, and resizing or copying allocates the new storage before releasing the old, so a
 * failed allocation leaves the image as it was. Functions that can fail return 0 and, where there
 * is a bitmap to hold it, leave a code in its error field.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_endian.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

/// Opaque magenta (B 255, G 0, R 255, A 255), the colour of pixels without a fill.
constexpr uint32_t kMagenta = 0xFFFF00FFu;

/// @brief The word a writer stores: alpha byte 255 when the bitmap keeps no alpha.
inline uint32_t storedWord(const bitmap_t* bitmap, uint32_t value)
{
    return bitmap->alpha ? value : ((value & 0x00FFFFFFu) | 0xFF000000u);
}

/// @brief Newly allocated column storage of width x height pixels holding word; null on failure.
uint32_t** allocPixels(int width, int height, uint32_t word)
{
    return reinterpret_cast<uint32_t**>(util_alloc_2d(width, height, sizeof(uint32_t), &word));
}

/// @brief Frees the bitmap's pixel storage and records size 0.
void freePixels(bitmap_t* bitmap)
{
    // The release call takes the dimensions, so width and height must still describe this storage
    // here and are cleared only afterwards.
    util_free_2d(bitmap->width, bitmap->height, reinterpret_cast<void**>(bitmap->pixels));
    bitmap->pixels = nullptr;
    bitmap->width = 0;
    bitmap->height = 0;
}

/// @brief True when (x, y) lies inside a bitmap with storage.
inline bool inside(const bitmap_t* bitmap, int x, int y)
{
    return bitmap->pixels && x >= 0 && y >= 0 && x < bitmap->width && y < bitmap->height;
}

/// @brief Offset of the kept or placed part along one axis for an anchor code (0 start, 1 centre, 2/3 end).
inline int anchorOffset(int difference, int code)
{
    if (code == 0) return 0;
    // An odd difference rounds down: 5 gives 2, leaving the extra pixel on the end side.
    if (code == 1) return difference / 2;
    return difference;
}

/// @brief Stores the raw word at the line point of parameter s when it lies inside the bitmap.
inline void plotLinePoint(bitmap_t* bitmap, float dx, float dy, int x0, int y0, float s, uint32_t value)
{
    // Adding 0.5 before floor rounds to the nearest pixel. The range test stays in float because
    // converting an out-of-range float to int is undefined.
    const float px = std::floor(dx * s + static_cast<float>(x0) + 0.5f);
    const float py = std::floor(dy * s + static_cast<float>(y0) + 0.5f);
    if (px < 0.0f || py < 0.0f || px >= static_cast<float>(bitmap->width) || py >= static_cast<float>(bitmap->height))
        return;
    const int ix = static_cast<int>(px);
    const int iy = static_cast<int>(py);
    if (inside(bitmap, ix, iy)) bitmap->pixels[ix][iy] = value;
}

/// @brief Narrows [lo, hi] to the parameters whose coordinate start + d x s lies within
/// [-2, size + 2] (a margin of whole pixels around the bitmap along one axis).
void clipLineParameter(double start, double d, int size, double& lo, double& hi)
{
    const double minC = -2.0;
    const double maxC = static_cast<double>(size) + 2.0;
    if (d == 0.0) {
        // A coordinate that never changes is inside or outside for the whole line; outside, the
        // interval is made empty, and a later call cannot reopen it because lo only grows and hi
        // only shrinks.
        if (start < minC || start > maxC) hi = lo - 1.0;
        return;
    }
    double a = (minC - start) / d;
    double b = (maxC - start) / d;
    // A negative d reaches the upper bound first, so the two ends are swapped. With start -100, d
    // 400 and size 10 the interval becomes 0.245 to 0.28.
    if (a > b) std::swap(a, b);
    if (a > lo) lo = a;
    if (b < hi) hi = b;
}

} // namespace

// Makes a bitmap with no pixels and size 0, which an allocating copy can fill later. Only the
// value 1 turns alpha on; any other number counts as off.
bitmap_t* new_empty_bitmap(int alpha)
{
    bitmap_t* bitmap = static_cast<bitmap_t*>(std::calloc(1, sizeof(bitmap_t)));
    if (!bitmap) return nullptr;
    bitmap->alpha = (alpha == 1) ? 1 : 0;
    bitmap->error = BITMAP_ERR_NONE;
    return bitmap;
}

// Returns null for a side of 0 or less and when either allocation fails; the half-built bitmap is
// freed in that case. The caller releases the result with delete_bitmap.
bitmap_t* new_bitmap(int width, int height, int alpha, const uint32_t* fill)
{
    endian_init();
    if (width <= 0 || height <= 0) return nullptr;
    bitmap_t* bitmap = new_empty_bitmap(alpha);
    if (!bitmap) return nullptr;
    const uint32_t word = fill ? storedWord(bitmap, *fill) : kMagenta;
    bitmap->pixels = allocPixels(width, height, word);
    if (!bitmap->pixels) {
        std::free(bitmap);
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    return bitmap;
}

// Accepts null. The palette is released with free, so whoever attaches one must have got it from
// the C allocator and gives up ownership.
void delete_bitmap(bitmap_t* bitmap)
{
    if (!bitmap) return;
    freePixels(bitmap);
    std::free(bitmap->palette);
    std::free(bitmap);
}

// Either output pointer may be null, and both targets stay unwritten on failure. bitmap_set_size
// calls it with two nulls purely to reject bitmaps that have no pixels.
int bitmap_get_size(bitmap_t* bitmap, int* width, int* height)
{
    if (!bitmap) return 0;
    if (!bitmap->pixels) {
        bitmap->error = BITMAP_ERR_NO_STORAGE;
        return 0;
    }
    if (bitmap->width == 0) {
        bitmap->error = BITMAP_ERR_OUTSIDE;
        return 0;
    }
    if (width) *width = bitmap->width;
    if (height) *height = bitmap->height;
    bitmap->error = BITMAP_ERR_NONE;
    return 1;
}

int bitmap_is_empty(const bitmap_t* bitmap)
{
    return (!bitmap || !bitmap->pixels || bitmap->width == 0) ? 1 : 0;
}

int bitmap_get_error(const bitmap_t* bitmap) { return bitmap ? bitmap->error : BITMAP_ERR_NO_STORAGE; }

// Changes the canvas size without scaling. The low two bits of anchor place the image horizontally
// and the next two vertically, so 0 keeps it at the origin and 5 centres it both ways.
int bitmap_set_size(bitmap_t* bitmap, int width, int height, const uint32_t* fill, int anchor)
{
    if (!bitmap_get_size(bitmap, nullptr, nullptr)) return 0;
    if (width <= 0 || height <= 0) {
        bitmap->error = BITMAP_ERR_OUTSIDE;
        return 0;
    }
    if (width == bitmap->width && height == bitmap->height) {
        bitmap->error = BITMAP_ERR_NONE;
        return 1;
    }
    const uint32_t word = fill ? storedWord(bitmap, *fill) : kMagenta;
    uint32_t** pixels = allocPixels(width, height, word);
    if (!pixels) {
        bitmap->error = BITMAP_ERR_MEMORY;
        return 0;
    }
    // Old pixel = new pixel + shift: positive shifts crop the old image, negative ones place it.
    const int dx = width - bitmap->width;
    const int dy = height - bitmap->height;
    // Centred, going from width 10 to 4 gives shift 3, so new columns 0 to 3 show old 3 to 6;
    // going from 4 to 10 gives -3, so old columns 0 to 3 land at 3 to 6.
    const int shiftX = dx < 0 ? anchorOffset(-dx, anchor & 3) : -anchorOffset(dx, anchor & 3);
    const int shiftY = dy < 0 ? anchorOffset(-dy, (anchor >> 2) & 3) : -anchorOffset(dy, (anchor >> 2) & 3);
    for (int x = 0; x < width; ++x) {
        const int ox = x + shiftX;
        // Columns with no old counterpart keep the fill word written at allocation.
        if (ox < 0 || ox >= bitmap->width) continue;
        for (int y = 0; y < height; ++y) {
            const int oy = y + shiftY;
            if (oy >= 0 && oy < bitmap->height) pixels[x][y] = bitmap->pixels[ox][oy];
        }
    }
    freePixels(bitmap);
    bitmap->pixels = pixels;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->error = BITMAP_ERR_NONE;
    return 1;
}

// On failure the word behind value is left as it was, so callers must check the result before
// using it.
int bitmap_get_pixel(bitmap_t* bitmap, int x, int y, uint32_t* value)
{
    if (!bitmap) return 0;
    if (!inside(bitmap, x, y)) {
        bitmap->error = BITMAP_ERR_OUTSIDE;
        return 0;
    }
    if (value) *value = bitmap->pixels[x][y];
    bitmap->error = BITMAP_ERR_NONE;
    return 1;
}

int bitmap_set_pixel(bitmap_t* bitmap, int x, int y, uint32_t value)
{
    if (!bitmap) return 0;
    if (!inside(bitmap, x, y)) {
        bitmap->error = BITMAP_ERR_OUTSIDE;
        return 0;
    }
    bitmap->pixels[x][y] = storedWord(bitmap, value);
    bitmap->error = BITMAP_ERR_NONE;
    return 1;
}

// Splits the stored word into channels: 0xFF102030 gives red 16, green 32, blue 48 and alpha 255.
// Any output pointer may be null.
int bitmap_get_pixel_rgba(bitmap_t* bitmap, int x, int y, int* red, int* green, int* blue, int* alpha)
{
    uint32_t word = 0;
    if (!bitmap_get_pixel(bitmap, x, y, &word)) return 0;
    if (blue) *blue = static_cast<int>(word & 0xFFu);
    if (green) *green = static_cast<int>((word >> 8) & 0xFFu);
    if (red) *red = static_cast<int>((word >> 16) & 0xFFu);
    if (alpha) *alpha = static_cast<int>(word >> 24);
    return 1;
}

int bitmap_set_pixel_rgba(bitmap_t* bitmap, int x, int y, int red, int green, int blue, int alpha)
{
    // Channels are cut to their low eight bits, not clamped: 256 becomes 0 and -1 becomes 255. The
    // alpha given here is replaced by 255 when the bitmap keeps none.
    const uint32_t word = (static_cast<uint32_t>(blue) & 0xFFu) | ((static_cast<uint32_t>(green) & 0xFFu) << 8) |
                          ((static_cast<uint32_t>(red) & 0xFFu) << 16) | ((static_cast<uint32_t>(alpha) & 0xFFu) << 24);
    return bitmap_set_pixel(bitmap, x, y, word);
}

// Does no checks and leaves the error field alone: the bitmap must have storage and the caller
// must keep x and y inside it.
uint32_t bitmap_get_pixel_fast(const bitmap_t* bitmap, int x, int y, uint32_t* value)
{
    const uint32_t word = bitmap->pixels[x][y];
    if (value) *value = word;
    return word;
}

int bitmap_fill_solid_rect(int x, int y, int width, int height, bitmap_t* bitmap, uint32_t value)
{
    if (!bitmap) return 0;
    if (!bitmap->pixels) {
        bitmap->error = bitmap->width == 0 ? BITMAP_ERR_OUTSIDE : BITMAP_ERR_NO_STORAGE;
        return 0;
    }
    // Clip in 64 bits so that huge rectangles cannot overflow.
    const int64_t x0 = x < 0 ? 0 : x;
    const int64_t y0 = y < 0 ? 0 : y;
    // The end comes from the unclipped x, so x -3 with width 5 fills columns 0 and 1 only.
    int64_t x1 = int64_t(x) + width;
    int64_t y1 = int64_t(y) + height;
    if (x1 > bitmap->width) x1 = bitmap->width;
    if (y1 > bitmap->height) y1 = bitmap->height;
    // Rectangles wholly outside end up here, and so do those with a zero or negative side.
    if (x0 >= x1 || y0 >= y1) {
        bitmap->error = BITMAP_ERR_OUTSIDE;
        return 0;
    }
    for (int64_t i = x0; i < x1; ++i)
        for (int64_t j = y0; j < y1; ++j) bitmap->pixels[i][j] = value;
    bitmap->error = BITMAP_ERR_NONE;
    return 1;
}

// Walks the parameter s from 0 up to but not including 1 in steps of about half a pixel. Points
// outside are skipped, and the result is 1 even if no pixel was touched.
int bitmap_draw_line(int x0, int y0, int x1, int y1, bitmap_t* bitmap, uint32_t value)
{
    if (!bitmap) return 0;
    const float dx = static_cast<float>(x1) - static_cast<float>(x0);
    const float dy = static_cast<float>(y1) - static_cast<float>(y0);
    // The tiny addend avoids dividing by zero when both ends coincide; the step is then huge and
    // only s = 0 is plotted. A line from (0,0) to (4,0) has step 0.125, and its last point, 3.5,
    // rounds to column 4.
    const float step = 0.5f / (std::sqrt(dx * dx + dy * dy) + 1e-11f);
    // The limit corresponds to a length of about 524288 pixels.
    if (step >= 1.0f / (1 << 20)) {
        // Half-pixel steps accumulated in single precision; short lines stay exact this way.
        for (float s = 0.0f; s < 1.0f; s += step) plotLinePoint(bitmap, dx, dy, x0, y0, s, value);
    } else {
        // Long lines: single-precision accumulation would stall, so each step is k x step, and
        // only the part of the line near the bitmap is visited.
        double lo = 0.0;
        double hi = 1.0;
        clipLineParameter(static_cast<double>(x0), static_cast<double>(dx), bitmap->width, lo, hi);
        clipLineParameter(static_cast<double>(y0), static_cast<double>(dy), bitmap->height, lo, hi);
        if (lo < hi) {
            const double kFirst = std::floor(lo / step);
            const double kLast = std::ceil(hi / step);
            for (double k = kFirst; k <= kLast; k += 1.0) {
                const float s = static_cast<float>(k * step);
                // Rounding kLast up can pass the end of the line, so this keeps the same open end
                // as the short-line loop.
                if (s >= 1.0f) break;
                plotLinePoint(bitmap, dx, dy, x0, y0, s, value);
            }
        }
    }
    bitmap->error = BITMAP_ERR_NONE;
    return 1;
}

// Does the work for all the copy functions. With allocate set, the target takes the size and alpha
// setting of the result and tx, ty are ignored; otherwise the result is placed at tx, ty in the
// existing storage. Errors are recorded on the target, not the source.
int bitmap_copy_internal(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target,
                         int tx, int ty, int allocate, int transform)
{
    if (!target) return 0;
    if (!source || !source->pixels || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        int64_t(x) + width > source->width || int64_t(y) + height > source->height) {
        target->error = BITMAP_ERR_OUTSIDE;
        return 0;
    }
    if (transform < 0 || transform > 5) {
        target->error = BITMAP_ERR_TRANSFORM;
        return 0;
    }
    const bool bSwap = transform == 1 || transform == 3;
    const int targetW = bSwap ? height : width;
    const int targetH = bSwap ? width : height;
    if (source == target) {
        // Reading and writing one storage would overwrite pixels before they are read.
        bitmap_t* copy = new_empty_bitmap(source->alpha);
        if (!copy) {
            target->error = BITMAP_ERR_MEMORY;
            return 0;
        }
        int ok = bitmap_copy_internal(source, x, y, width, height, copy, 0, 0, 1, transform);
        // The transform was already applied while filling the temporary, so this pass places it
        // with transform 0, using the swapped size for quarter turns.
        if (ok) ok = bitmap_copy_internal(copy, 0, 0, targetW, targetH, target, tx, ty, allocate, 0);
        else target->error = copy->error;
        delete_bitmap(copy);
        return ok;
    }
    if (allocate) {
        // Storage of the right size is reused. The magenta of new storage never remains, since the
        // loop below writes the whole target.
        if (!target->pixels || target->width != targetW || target->height != targetH) {
            uint32_t** pixels = allocPixels(targetW, targetH, kMagenta);
            if (!pixels) {
                target->error = BITMAP_ERR_MEMORY;
                return 0;
            }
            freePixels(target);
            target->pixels = pixels;
            target->width = targetW;
            target->height = targetH;
        }
        // This must precede the pixel loop, because storedWord reads the target's alpha setting
        // for each word.
        target->alpha = source->alpha;
        tx = 0;
        ty = 0;
    } else {
        if (!target->pixels) {
            target->error = BITMAP_ERR_NO_STORAGE;
            return 0;
        }
        // Unlike the rectangle fill, nothing is clipped: a result that does not fit whole is
        // refused before any pixel is written.
        if (tx < 0 || ty < 0 || int64_t(tx) + targetW > target->width || int64_t(ty) + targetH > target->height) {
            target->error = BITMAP_ERR_OUTSIDE;
            return 0;
        }
    }
    for (int j = 0; j < targetH; ++j) {
        for (int i = 0; i < targetW; ++i) {
            int sx = x + i;
            int sy = y + j;
            // Each case finds the source pixel for target (i, j). With y pointing down, 1 turns
            // clockwise, 2 by half a turn, 3 counter-clockwise, 4 mirrors left to right and 5 top
            // to bottom. For a 3 x 2 source under 1 the target is 2 x 3 and its (0, 0) reads
            // source (0, 1).
            switch (transform) {
            case 1: sx = x + j; sy = y + height - 1 - i; break;
            case 2: sx = x + width - 1 - i; sy = y + height - 1 - j; break;
            case 3: sx = x + width - 1 - j; sy = y + i; break;
            case 4: sx = x + width - 1 - i; break;
            case 5: sy = y + height - 1 - j; break;
            default: break;
            }
            // A target without alpha stores 255 there, as every other writer does.
            target->pixels[tx + i][ty + j] = storedWord(target, source->pixels[sx][sy]);
        }
    }
    target->error = BITMAP_ERR_NONE;
    return 1;
}

int bitmap_copy(bitmap_t* source, bitmap_t* target)
{
    // The source size is read in the next call's arguments, so null must be caught here; the
    // target's error field is not updated in that case.
    if (!source) return 0;
    return bitmap_copy_internal(source, 0, 0, source->width, source->height, target, 0, 0, 1, 0);
}

int bitmap_copy_rect(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target)
{
    return bitmap_copy_internal(source, x, y, width, height, target, 0, 0, 1, 0);
}

// The target keeps its size and alpha setting, and pixels outside the placed rectangle are
// untouched.
int bitmap_copy_rect_to_rect(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target,
                             int tx, int ty)
{
    return bitmap_copy_internal(source, x, y, width, height, target, tx, ty, 0, 0);
}

// For transforms 1 and 3 the target ends up height x width.
int bitmap_transform_rect(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target,
                          int transform)
{
    return bitmap_copy_internal(source, x, y, width, height, target, 0, 0, 1, transform);
}
