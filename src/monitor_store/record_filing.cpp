#include "monitor_store/record_filing.h"

#include <fmt/format.h>

#include "db/statement.h"

namespace monitor_store {
namespace {

constexpr std::string_view kWhat = "Failed to insert reading";

// The values a record shares with a stored reading; the readings table keeps no NULL pulse.
constexpr std::string_view kSameValues = "systolic = ?4 AND diastolic = ?5 AND pulse = ?6";
// The record's time moved on by ?7 seconds; unmoved, it stays exactly as the monitor wrote it.
constexpr std::string_view kShiftedTime =
    "CASE ?7 WHEN 0 THEN ?3 ELSE strftime('%Y-%m-%dT%H:%M:%S', ?3, ?7 || ' seconds') END";

struct Filing {
    db::Connection& connection;
    std::int64_t person_id;
    std::int64_t device_id;
    const BpRecord& record;

    template <typename... T>
    std::expected<void, std::string> run(std::string_view sql, const T&... more) {
        return db::execute(connection, sql, kWhat, person_id, device_id, record.taken_at, std::int64_t{record.systolic},
                           std::int64_t{record.diastolic}, std::int64_t{record.pulse}, more...);
    }

    /// The hand-entered twin becomes the monitor's reading, unless the device already has one then.
    std::expected<bool, std::string> adopt_hand_entered() {
        auto adopted =
            run(fmt::format("UPDATE readings SET device_id = ?2 WHERE id = ("
                            "SELECT r.id FROM readings r JOIN devices d ON d.id = r.device_id "
                            "WHERE r.person_id = ?1 AND r.taken_at = ?3 AND d.source = 'manual' AND r.{} "
                            "LIMIT 1) "
                            "AND NOT EXISTS (SELECT 1 FROM readings WHERE device_id = ?2 AND taken_at = ?3)",
                            kSameValues));
        if (!adopted) return std::unexpected(adopted.error());
        return connection.changes() > 0;
    }

    /// The device's reading at `shift` seconds after the record's time: none, the record's twin, or another.
    enum class Held { free, by_twin, by_other };
    std::expected<Held, std::string> held(std::int64_t shift) {
        auto row = db::query_row(
            connection,
            fmt::format("SELECT {} FROM readings WHERE device_id = ?2 AND taken_at = {}", kSameValues, kShiftedTime),
            kWhat, person_id, device_id, record.taken_at, std::int64_t{record.systolic}, std::int64_t{record.diastolic},
            std::int64_t{record.pulse}, shift);
        if (!row) return std::unexpected(row.error());
        if (!*row) return Held::free;
        return (*row)->integer(0) != 0 ? Held::by_twin : Held::by_other;
    }

    /// Inserted at `shift` seconds after the record's time; a shifted one says where it came from.
    std::expected<void, std::string> insert(std::int64_t shift) {
        const std::string note = shift == 0 ? std::string()
                                            : fmt::format(
                                                  "The monitor gave this measurement the time {}, which another of its "
                                                  "measurements has.",
                                                  record.taken_at);
        return run(
            fmt::format("INSERT INTO readings (person_id, device_id, taken_at, systolic, diastolic, pulse, note) "
                        "VALUES (?1, ?2, {}, ?4, ?5, ?6, NULLIF(?8, ''))",
                        kShiftedTime),
            shift, note);
    }

    /// True when a new reading was stored.
    std::expected<bool, std::string> file() {
        auto adopted = adopt_hand_entered();
        if (!adopted) return std::unexpected(adopted.error());
        if (*adopted) return false;
        // Each second taken by another of the device's readings moves the record on: there are only
        // as many of those as the device has readings.
        for (std::int64_t shift = 0;; ++shift) {
            auto holder = held(shift);
            if (!holder) return std::unexpected(holder.error());
            if (*holder == Held::by_twin) return false;
            if (*holder == Held::free) {
                if (auto inserted = insert(shift); !inserted) return std::unexpected(inserted.error());
                return true;
            }
        }
    }
};

}  // namespace

std::expected<std::uint64_t, std::string> file_records(db::Connection& connection, std::int64_t person_id,
                                                       std::int64_t device_id, std::span<const BpRecord> records) {
    std::uint64_t inserted = 0;
    for (const BpRecord& record : records) {
        auto stored = Filing{connection, person_id, device_id, record}.file();
        if (!stored) return std::unexpected(stored.error());
        if (*stored) ++inserted;
    }
    return inserted;
}

}  // namespace monitor_store
