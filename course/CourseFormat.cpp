#include "CourseFormat.h"

#include "ByteOrder.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace teedesk {

namespace {

template <class Record>
constexpr size_t ListedBytes()
{
    return std::apply([](auto... member) { return (size_t{0} + ... + sizeof(std::declval<Record&>().*member)); },
                      kFieldsOf<Record>);
}

// Visits the numbers of a field in byte order: arrays element by element, records through
// their field lists. `Field` may be const, so one walk serves the decoder and the encoder.
template <class Field, class Visit>
void Walk(Field& field, Visit& visit)
{
    using Plain = std::remove_const_t<Field>;
    if constexpr (std::is_integral_v<Plain>) {
        visit(field);
    } else if constexpr (std::is_array_v<Plain>) {
        for (auto& element : field)
            Walk(element, visit);
    } else {
        static_assert(ListedBytes<Plain>() == sizeof(Plain), "every byte of a record is in its field list");
        std::apply([&](auto... member) { (Walk(field.*member, visit), ...); }, kFieldsOf<Plain>);
    }
}

} // namespace

template <class Record>
Record DecodeRecord(const uint8_t* bytes)
{
    Record record{};
    auto read = [&bytes](auto& number) {
        using Number = std::remove_reference_t<decltype(number)>;
        static_assert(sizeof(Number) == 1 || sizeof(Number) == 2 || sizeof(Number) == 4);
        if constexpr (sizeof(Number) == 1)
            number = static_cast<Number>(*bytes);
        else if constexpr (sizeof(Number) == 2)
            number = static_cast<Number>(ReadU16Le(bytes));
        else
            number = static_cast<Number>(ReadU32Le(bytes));
        bytes += sizeof(Number);
    };
    Walk(record, read);
    return record;
}

template <class Record>
void EncodeRecord(const Record& record, uint8_t* bytes)
{
    auto write = [&bytes](const auto& number) {
        using Number = std::remove_cvref_t<decltype(number)>;
        if constexpr (sizeof(Number) == 1)
            *bytes = static_cast<uint8_t>(number);
        else if constexpr (sizeof(Number) == 2)
            WriteU16Le(bytes, static_cast<uint16_t>(number));
        else
            WriteU32Le(bytes, static_cast<uint32_t>(number));
        bytes += sizeof(Number);
    };
    Walk(record, write);
}

// The records the course code reads and writes.
#define TEEDESK_COURSE_RECORD(Record)                                                                               \
    template Record DecodeRecord<Record>(const uint8_t*);                                                          \
    template void EncodeRecord<Record>(const Record&, uint8_t*);
TEEDESK_COURSE_RECORD(CourseSourceHeader)
TEEDESK_COURSE_RECORD(CourseRecord)
TEEDESK_COURSE_RECORD(AreaRecord)
TEEDESK_COURSE_RECORD(CourseImageHeader)
TEEDESK_COURSE_RECORD(CourseBoundsEntry)
TEEDESK_COURSE_RECORD(CourseNameEntry)
TEEDESK_COURSE_RECORD(AreaBoundsEntry)
TEEDESK_COURSE_RECORD(AreaIndexEntry)
#undef TEEDESK_COURSE_RECORD

uint16_t RequiredFormatVersion(uint16_t modelIndex)
{
    switch (modelIndex) {
    case 0:
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

// Code page 932 bytes; the comment gives each name as text.
const std::array<const char*, kPrefectureCount> kDefaultAreaNames = {
    "\x96\x6b\x8a\x43\x93\xb9", // 北海道
    "\x90\xc2\x90\x58\x8c\xa7", // 青森県
    "\x8a\xe2\x8e\xe8\x8c\xa7", // 岩手県
    "\x8b\x7b\x8f\xe9\x8c\xa7", // 宮城県
    "\x8f\x48\x93\x63\x8c\xa7", // 秋田県
    "\x8e\x52\x8c\x60\x8c\xa7", // 山形県
    "\x95\x9f\x93\x87\x8c\xa7", // 福島県
    "\x88\xef\x8f\xe9\x8c\xa7", // 茨城県
    "\x93\xc8\x96\xd8\x8c\xa7", // 栃木県
    "\x8c\x51\x94\x6e\x8c\xa7", // 群馬県
    "\x8d\xe9\x8b\xca\x8c\xa7", // 埼玉県
    "\x90\xe7\x97\x74\x8c\xa7", // 千葉県
    "\x93\x8c\x8b\x9e\x93\x73", // 東京都
    "\x90\x5f\x93\xde\x90\xec\x8c\xa7", // 神奈川県
    "\x90\x56\x8a\x83\x8c\xa7", // 新潟県
    "\x95\x78\x8e\x52\x8c\xa7", // 富山県
    "\x90\xce\x90\xec\x8c\xa7", // 石川県
    "\x95\x9f\x88\xe4\x8c\xa7", // 福井県
    "\x8e\x52\x97\x9c\x8c\xa7", // 山梨県
    "\x92\xb7\x96\xec\x8c\xa7", // 長野県
    "\x8a\xf2\x95\x8c\x8c\xa7", // 岐阜県
    "\x90\xc3\x89\xaa\x8c\xa7", // 静岡県
    "\x88\xa4\x92\x6d\x8c\xa7", // 愛知県
    "\x8e\x4f\x8f\x64\x8c\xa7", // 三重県
    "\x8e\xa0\x89\xea\x8c\xa7", // 滋賀県
    "\x8b\x9e\x93\x73\x95\x7b", // 京都府
    "\x91\xe5\x8d\xe3\x95\x7b", // 大阪府
    "\x95\xba\x8c\xc9\x8c\xa7", // 兵庫県
    "\x93\xde\x97\xc7\x8c\xa7", // 奈良県
    "\x98\x61\x89\xcc\x8e\x52\x8c\xa7", // 和歌山県
    "\x92\xb9\x8e\xe6\x8c\xa7", // 鳥取県
    "\x93\x87\x8d\xaa\x8c\xa7", // 島根県
    "\x89\xaa\x8e\x52\x8c\xa7", // 岡山県
    "\x8d\x4c\x93\x87\x8c\xa7", // 広島県
    "\x8e\x52\x8c\xfb\x8c\xa7", // 山口県
    "\x93\xbf\x93\x87\x8c\xa7", // 徳島県
    "\x8d\x81\x90\xec\x8c\xa7", // 香川県
    "\x88\xa4\x95\x51\x8c\xa7", // 愛媛県
    "\x8d\x82\x92\x6d\x8c\xa7", // 高知県
    "\x95\x9f\x89\xaa\x8c\xa7", // 福岡県
    "\x8d\xb2\x89\xea\x8c\xa7", // 佐賀県
    "\x92\xb7\x8d\xe8\x8c\xa7", // 長崎県
    "\x8c\x46\x96\x7b\x8c\xa7", // 熊本県
    "\x91\xe5\x95\xaa\x8c\xa7", // 大分県
    "\x8b\x7b\x8d\xe8\x8c\xa7", // 宮崎県
    "\x8e\xad\x8e\x99\x93\x87\x8c\xa7", // 鹿児島県
    "\x89\xab\x93\xea\x8c\xa7", // 沖縄県
};

} // namespace teedesk
