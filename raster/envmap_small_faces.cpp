/*
 * Keeps the batch of small-face spans and draws it in the order found, so the earlier of two equal
 * depths stays.
 */
#include "raster/envmap_small_faces.h"

namespace envmap_detail {

// Two entries beyond the batch, because findSmallFaceSpans writes both candidate spans of a face
// even when it counts neither.
FoundSpan foundSpans[SPAN_BATCH + 2];

void drawFoundSpans(int32_t count, Pixel* framebuffer, const Pixel* texture) {
    for (int32_t k = 0; k < count; k++) {
        const FoundSpan& span = foundSpans[k];
        drawSmallSpan(span.offset, span.width, span.zLeft, span.zRight, span.stLeft, span.stRight, framebuffer,
                      texture);
    }
}

}  // namespace envmap_detail
