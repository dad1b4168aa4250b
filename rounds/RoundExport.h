#pragma once
// Rounds for the map tools golfers already use: GPX 1.1, GeoJSON and KML 2.2.
//
// Times are the watch's local times. Given the UTC offset each had, GPX gets them in UTC (its
// schema's times are UTC) and GeoJSON and KML get them with the offset; without one they go
// out as they are, without a zone. A time the calendar does not know is left out.
// Points whose coordinates no map can hold are left out too. Track points are in time order.

#include "Round.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace teedesk {

enum class RoundFormat { Gpx, GeoJson, Kml };

// "gpx", "geojson", "kml".
std::optional<RoundFormat> ParseRoundFormat(std::string_view name);

// The UTC offset in minutes a watch time had (east positive); none: no zone is written.
using UtcOffsetOf = std::function<std::optional<int>(const RoundTime&)>;

// `creator` names the program in GPX and KML.
std::string ExportGpx(const RoundFile& rounds, std::string_view creator, const UtcOffsetOf& offset = {});
std::string ExportGeoJson(const RoundFile& rounds, const UtcOffsetOf& offset = {});
std::string ExportKml(const RoundFile& rounds, std::string_view creator, const UtcOffsetOf& offset = {});
std::string ExportRounds(const RoundFile& rounds, RoundFormat format, std::string_view creator,
                         const UtcOffsetOf& offset = {});

// "+09:00", "-03:30", "+00:00".
std::string UtcOffsetText(int minutes);

// The offset this computer's time zone gives a local time (summer time included); none when
// the time cannot be placed.
std::optional<int> ComputerUtcOffset(const RoundTime& time);

// Text for XML character data and attribute values: markup characters escaped, characters
// XML 1.0 forbids dropped. `text` is UTF-8.
std::string XmlEscaped(std::string_view text);
// A JSON string literal with its quotes.
std::string JsonQuoted(std::string_view text);

// "SESSION2 2016-05-12T08:30:05 富士見ヶ丘カントリー倶楽部".
std::string SessionTitle(const RoundSession& session);
// "H3 S2 7I Fairway" or "H3 P1": hole, shot or putt with its number, club and lie where recorded.
std::string MarkName(const RoundMark& mark);

} // namespace teedesk
