// The kernel's stable merge sort: bottom-up, through a scratch buffer of the same size, so that
// equal elements keep their order (candidate lists sorted by error rely on it).
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cstring>

namespace {

/// @brief Merges the runs [left, mid) and [mid, right) of src into dst; the right-hand element is
/// taken only when it compares strictly below the left-hand one.
void mergeRuns(const unsigned char* src, unsigned char* dst, size_t left, size_t mid, size_t right,
               size_t size, int (*compare)(const void*, const void*))
{
    size_t i = left, j = mid, k = left;
    while (i < mid && j < right) {
        if (compare(src + i * size, src + j * size) > 0) {
            std::memcpy(dst + k * size, src + j * size, size);
            ++j;
        } else {
            std::memcpy(dst + k * size, src + i * size, size);
            ++i;
        }
        ++k;
    }
    if (i < mid) std::memcpy(dst + k * size, src + i * size, (mid - i) * size);
    else if (j < right) std::memcpy(dst + k * size, src + j * size, (right - j) * size);
}

} // namespace

void qelmergesort(void* base, void* scratch, size_t count, size_t elementSize,
                  int (*compare)(const void*, const void*))
{
    if (count < 2 || !base || !scratch || elementSize == 0 || !compare) return;
    unsigned char* src = static_cast<unsigned char*>(base);
    unsigned char* dst = static_cast<unsigned char*>(scratch);
    for (size_t width = 1; width < count; width = width > count / 2 ? count : width * 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t mid = left + width < count ? left + width : count;
            const size_t right = mid + width < count ? mid + width : count;
            mergeRuns(src, dst, left, mid, right, elementSize, compare);
        }
        unsigned char* t = src;
        src = dst;
        dst = t;
    }
    // After the last pass the sorted data lies in src; copy it home when that is the scratch.
    if (src != static_cast<unsigned char*>(base)) std::memcpy(base, src, count * elementSize);
}
