/*
 * Rewrites a course block from its source layout into the image layout a watch model takes. Head
 * fields are copied to new offsets, then each hole and its items are copied with their
 * variable-length parts. Separate offsets walk the buffers: in for the source, produced for the
 * destination. Each hole and item is checked against length and capacity before it is copied, and
 * any shortfall or unknown item type gives nullopt. The result is the number of image bytes
 * written.
 */
#include "CourseBlockConverter.h"

#include "CourseFormat.h"
#include "DeviceModel.h"

#include <cstring>

namespace teedesk {

using namespace BlockLayout;

std::optional<size_t> HoleItemPayloadLength(uint16_t modelIndex, uint8_t type, uint8_t s, uint8_t p, uint8_t q)
{
    // Six bytes per p + q entry: p = 2, q = 1 gives 18 bytes.
    const size_t points = 6u * (size_t{p} + q);
    if (modelIndex != kModelBandA)
        return points;
    // Band A adds per-type bytes for each s: with s = 3 and the 18 above, type 1 gives 24 + 18 =
    // 42 and type 2 gives 30 + 18 = 48.
    if (type == 1)
        return 8u * s + points;
    if (type == 2)
        return 10u * s + points;
    // Any other Band A item type is unknown and fails the whole conversion.
    return std::nullopt;
}

std::optional<size_t> ConvertCourseBlock(const uint8_t* source, size_t length, uint16_t modelIndex,
                                         uint8_t* destination, size_t capacity)
{
    if (length < kSourceHeadSize || capacity < kImageHeadSize)
        return std::nullopt;
    // Band A items carry the extra s byte, so their fixed part is longer.
    const bool longItems = modelIndex == kModelBandA;
    const size_t itemSize = longItems ? kImageItemSizeLong : kImageItemSizeShort;

    uint8_t* out = destination;
    std::memcpy(out, source, 2 + kFieldSize); // identifier and course name
    std::memcpy(out + kImageSecondField, source + kSourceSecondField, kFieldSize);
    std::memcpy(out + kImage242, source + kSource242, 2);
    std::memcpy(out + kImage456, source + kSource456, 4);
    std::memcpy(out + kImage460, source + kSource460, 4);
    out[kImage464] = source[kSource464];
    // One byte, so at most 255 holes.
    const uint8_t holes = source[kSourceHoleCount];
    out[kImageHoleCount] = holes;

    size_t in = kSourceHeadSize;
    size_t produced = kImageHeadSize;
    for (unsigned h = 0; h < holes; ++h) {
        // Enough bytes are needed to read the extra count before the hole's full size is known.
        if (length - in < 3)
            return std::nullopt;
        const uint8_t k = source[in + kSourceHoleExtraCount];
        const size_t e = HoleExtraBytes(k);
        // Checks are written as remaining-space differences, so in + size is never formed and
        // cannot wrap.
        if (length - in < kSourceHoleFixed + e || capacity - produced < kImageHoleFixed + e)
            return std::nullopt;
        const uint8_t* hole = source + in;
        uint8_t* image = destination + produced;
        // In the source the item count follows the variable extras, so its offset shifts by e.
        const uint8_t items = hole[kSourceHoleItemCount + e];
        image[0] = hole[0];
        image[1] = hole[1];
        image[kImageHoleItemCount] = items;
        image[kImageHoleExtraCount] = k;
        // The two fields sit after the extras in the source but at a fixed offset in the image.
        std::memcpy(image + kImageHoleFields, hole + kSourceHoleFields + e, 2 * kFieldSize);
        std::memcpy(image + kImageHoleExtra, hole + kSourceHoleExtra, e);
        in += kSourceHoleFixed + e;
        produced += kImageHoleFixed + e;

        for (unsigned n = 0; n < items; ++n) {
            if (length - in < kSourceItemSize)
                return std::nullopt;
            const uint8_t* item = source + in;
            const auto payload = HoleItemPayloadLength(modelIndex, item[0], item[kSourceItemS], item[kSourceItemP],
                                                       item[kSourceItemQ]);
            // The earlier check guarantees length - in is at least kSourceItemSize, so this
            // subtraction cannot wrap.
            if (!payload || length - in - kSourceItemSize < *payload || capacity - produced < itemSize + *payload)
                return std::nullopt;
            uint8_t* target = destination + produced;
            target[0] = item[0];
            std::memcpy(target + 1, item + kSourceItemBytes, 3);
            // Image item: type, three bytes, s only for Band A, then p, q and the values; the
            // payload starts at itemSize.
            size_t at = 4;
            if (longItems)
                target[at++] = item[kSourceItemS];
            target[at++] = item[kSourceItemP];
            target[at++] = item[kSourceItemQ];
            std::memcpy(target + at, item + kSourceItemValues, kItemValuesSize);
            std::memcpy(target + itemSize, item + kSourceItemSize, *payload);
            in += kSourceItemSize + *payload;
            produced += itemSize + *payload;
        }
    }
    return produced;
}

} // namespace teedesk
