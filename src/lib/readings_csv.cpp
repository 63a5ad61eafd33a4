/*
 * Turns stored readings into CSV text and CSV text back into rows ready for import. On the way in,
 * `parse_readings_csv` drops a byte order mark, picks the separator from the header line, splits
 * the whole text into records, maps header names to field positions and then reads each later
 * record through a fresh `RowReader`. A row with problems goes to the batch's rejected list with
 * its line number, and the others go to its rows. On the way out, `readings_csv` passes text
 * values through `csv_field`. Both directions rely on `reads_as_formula`, so the apostrophe one
 * side adds is the one the other removes.
 */
#include "lib/readings_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "util/text.h"

namespace lib {
namespace {

// Only the last record of a text can have `quote_closed` false, because an open quote swallows
// everything after it.
struct Record {
    int line = 0;  // where the record starts; a quoted field may run over several lines
    std::vector<std::string> fields;
    bool quote_closed = true;
};

// A row of bare separators such as ";;;;" is blank too, since its fields are all empty after
// trimming.
bool is_blank(const Record& record) {
    return std::ranges::all_of(record.fields, [](const std::string& field) { return util::trim(field).empty(); });
}

/// The records of the text, quoted fields unquoted. Line ends are CRLF, LF or a lone CR.
std::vector<Record> split_records(std::string_view text, char separator) {
    std::vector<Record> records;
    int line = 1;
    // A record starts with one empty field, so `fields.back()` is valid from the first character
    // on, and an empty text still yields one record.
    Record record{line, {""}};
    bool quoted = false;
    bool field_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: `"a""b"` reads as `a"b`. The second
            // quote is skipped here, or it would close the field on the next pass.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                record.fields.back() += '"';
                ++i;
            } else if (c == '"') {
                // `field_start` stays false after the closing quote, so text between it and the
                // separator is appended to the field, and a further quote there is an ordinary
                // character.
                quoted = false;
            } else {
                // Line breaks inside quotes belong to the field but still advance the count, which
                // keeps the line numbers of later records right. A CRLF counts once, by its LF.
                if (c == '\n') ++line;
                record.fields.back() += c;
            }
        } else if (c == '"' && field_start) {
            // A quote opens a quoted field only as the field's very first character; in `5"x` it
            // is plain text.
            quoted = true;
            field_start = false;
        } else if (c == separator) {
            record.fields.emplace_back();
            field_start = true;
        } else if (c == '\r' || c == '\n') {
            // The LF of a CRLF is skipped, or each such line end would produce an extra blank
            // record and count twice.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            records.push_back(std::move(record));
            record = Record{++line, {""}};
            field_start = true;
        } else {
            record.fields.back() += c;
            field_start = false;
        }
    }
    // Whatever follows the last line end becomes a record as well. For a text that ends in a line
    // end this is a blank one, which `parse_readings_csv` passes over.
    record.quote_closed = !quoted;
    records.push_back(std::move(record));
    return records;
}

/// The separator the header (the first non-blank line) uses more: ";" where a spreadsheet's
/// locale writes decimal commas, "," otherwise.
char detect_separator(std::string_view text) {
    for (;;) {
        // Cutting at either character splits a CRLF into a line and an empty remainder. The
        // remainder is blank, so the loop simply moves on.
        const std::size_t end = text.find_first_of("\r\n");
        if (const auto line = text.substr(0, end); !util::trim(line).empty()) {
            // Splitting on commas first keeps a comma inside quotes from counting as a separator.
            // "date;time;sys;dia;pulse" gives one field, so 0 commas against 4 semicolons, and the
            // answer is ";". A tie goes to the comma.
            const Record header = split_records(line, ',').front();
            const auto commas = static_cast<std::ptrdiff_t>(header.fields.size()) - 1;
            std::ptrdiff_t semicolons = 0;
            for (const std::string& field : header.fields) semicolons += std::ranges::count(field, ';');
            return semicolons > commas ? ';' : ',';
        }
        // No line holds any text, so either separator would do.
        if (end == std::string_view::npos) return ',';
        text.remove_prefix(end + 1);
    }
}

// `note` must stay last: the size of `Positions` is computed from it, and a column added after it
// would index past the end.
enum class Column { taken_at, date, time, systolic, diastolic, pulse, note };

// The names must be written as `column_key` returns them, in lower case with "_" between words, or
// they can never match.
constexpr std::pair<std::string_view, Column> kColumnNames[] = {
    {"taken_at", Column::taken_at},  {"datetime", Column::taken_at}, {"date_time", Column::taken_at},
    {"timestamp", Column::taken_at}, {"date", Column::date},         {"time", Column::time},
    {"systolic", Column::systolic},  {"sys", Column::systolic},      {"diastolic", Column::diastolic},
    {"dia", Column::diastolic},      {"pulse", Column::pulse},       {"pul", Column::pulse},
    {"hr", Column::pulse},           {"heart_rate", Column::pulse},  {"note", Column::note},
    {"notes", Column::note},
};

/// A header name as looked up: lower case, a unit such as "(mmHg)" dropped, words joined by "_".
std::string column_key(std::string_view name) {
    // " Heart-Rate (bpm)" becomes "heart-rate (bpm)", then "heart-rate", then "heart_rate". The
    // second trim has to come before spaces are replaced: "systolic (mmHg)" would otherwise end as
    // "systolic_" and match nothing.
    std::string key = util::utf8_lower(util::trim(name));
    if (const auto unit = key.find_first_of("(["); unit != std::string::npos)
        key = std::string(util::trim(std::string_view(key).substr(0, unit)));
    std::ranges::replace(key, ' ', '_');
    std::ranges::replace(key, '-', '_');
    return key;
}

using Positions = std::array<std::optional<std::size_t>, static_cast<std::size_t>(Column::note) + 1>;

// Maps each known column to its field index in the header. Unknown names are ignored, and when two
// headers mean the same column, such as "sys" and "systolic", the leftmost one wins.
Positions find_columns(const Record& header) {
    Positions positions;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string key = column_key(header.fields[i]);
        for (const auto& [name, column] : kColumnNames) {
            auto& position = positions[static_cast<std::size_t>(column)];
            if (key == name && !position) position = i;
        }
    }
    return positions;
}

// Empty when the header did not name the column; `field` accepts that and reads it as empty text.
std::optional<std::size_t> at(const Positions& positions, Column column) {
    return positions[static_cast<std::size_t>(column)];
}

/// Whether a spreadsheet would take the text, after any leading apostrophes, for a formula.
bool reads_as_formula(std::string_view text) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    // Leading apostrophes are looked past so that text already starting with one survives a round
    // trip: "'=1" is written as "''=1" and read back as "'=1".
    const std::size_t first = text.find_first_not_of('\'');
    // Empty text, or text made only of apostrophes, has no such character and is no formula.
    return first != std::string_view::npos && kFormulaStarts.find(text[first]) != std::string_view::npos;
}

/// The field's text without the apostrophe that `csv_field` put before a would-be formula.
std::string_view field(const Record& record, std::optional<std::size_t> column) {
    // A row may be shorter than the header; its missing fields read as empty. The returned view
    // points into `record`, which must outlive it.
    if (!column || *column >= record.fields.size()) return {};
    std::string_view text = util::trim(record.fields[*column]);
    // "'-5" becomes "-5", while "'hello" keeps its apostrophe because `csv_field` would not have
    // added one.
    if (text.starts_with('\'') && reads_as_formula(text)) text.remove_prefix(1);
    return text;
}

/// Reads one row's values; what cannot be read is added to `problems` in the user's words.
struct RowReader {
    std::vector<std::string> problems;

    // Returns a number even on failure, so the result may be used only while `problems` is empty.
    std::int64_t whole_number(std::string_view label, std::string_view text) {
        std::int64_t value = 0;
        // `from_chars` takes neither a leading "+" nor spaces, and stops at the first character
        // that does not fit. For "120.5" it reads 120 and stops at the point, so the check against
        // the end of the text refuses it; a value too large for 64 bits sets `error`.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty())
            problems.push_back(fmt::format("{} is missing.", label));
        else if (error != std::errc{} || end != text.data() + text.size())
            problems.push_back(fmt::format("{} '{}' is not a whole number.", label, text));
        return value;
    }

    /// The time as the store's rules read it. The day-first dotted date many spreadsheets write
    /// ("16.12.2026 07:30") is unambiguous and becomes "2026-12-16 07:30"; a date with slashes may
    /// be day-first or month-first, so it is refused rather than guessed.
    std::string time(std::string_view text) {
        // Two empty date and time fields arrive joined as a single space, which only trimming
        // reveals as missing.
        const std::string_view trimmed = util::trim(text);
        if (trimmed.empty()) {
            problems.emplace_back("Date and time is missing.");
            return {};
        }
        // Only the part before the first space or "T" is examined as the date; without either,
        // that is the whole text.
        const std::string_view date = trimmed.substr(0, trimmed.find_first_of(" T"));
        if (date.find('/') != std::string_view::npos) {
            problems.push_back(
                fmt::format("Date and time '{}' is ambiguous: use YYYY-MM-DD HH:MM or DD.MM.YYYY HH:MM.", trimmed));
            return {};
        }
        // In "16.12.2026 07:30" the points stand at 2 and 5, the year starts at 6, and everything
        // from position 10, " 07:30", is carried over as it is. Only the length and the points are
        // checked here, not the digits.
        if (date.size() == 10 && date[2] == '.' && date[5] == '.')
            return fmt::format("{}-{}-{}{}", date.substr(6), date.substr(3, 2), date.substr(0, 2), trimmed.substr(10));
        // Any other form is passed on without being checked.
        return std::string(text);
    }
};

}  // namespace

std::string csv_field(std::string_view text) {
    // A leading apostrophe makes spreadsheets show the text rather than run it; the importer
    // removes exactly that one.
    std::string guarded = reads_as_formula(text) ? fmt::format("'{}", text) : std::string(text);
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: `=1,2` is
    // written as `"'=1,2"`. Reading undoes the two in reverse, quotes in `split_records` and then
    // the apostrophe in `field`.
    if (guarded.find_first_of(",\"\r\n") == std::string::npos) return guarded;
    std::string quoted = "\"";
    for (const char c : guarded) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string readings_csv(const nlohmann::ordered_json& readings, CsvColumns columns) {
    const bool annotated = columns == CsvColumns::device_source_note;
    std::string csv = annotated ? "taken_at,systolic,diastolic,pulse,device,source,note\r\n"
                                : "taken_at,systolic,diastolic,pulse,device\r\n";
    for (const auto& reading : readings) {
        // The keys are looked up with `at`, which throws when one is absent. Of these values only
        // the pulse may be null, and it then leaves an empty field, which the import reads as a
        // reading without a pulse.
        csv += fmt::format("{},{},{},{},{}", csv_field(reading.at("taken_at").get<std::string>()),
                           reading.at("systolic").get<std::int64_t>(), reading.at("diastolic").get<std::int64_t>(),
                           reading.at("pulse").is_null() ? "" : reading.at("pulse").dump(),
                           csv_field(reading.at("device_identifier").get<std::string>()));
        // Must follow the same condition as the header, or rows and header would differ in their
        // number of fields. A null note still writes its empty field.
        if (annotated) {
            const auto& note = reading.at("note");
            csv += fmt::format(",{},{}", csv_field(reading.at("source").get<std::string>()),
                               csv_field(note.is_null() ? "" : note.get<std::string>()));
        }
        csv += "\r\n";
    }
    return csv;
}

std::expected<db::ImportBatch, std::string> parse_readings_csv(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would stick to the first header name, and that column would not be
    // recognised.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    const std::vector<Record> records = split_records(text, detect_separator(text));
    auto header = std::ranges::find_if(records, [](const Record& record) { return !is_blank(record); });
    // `split_records` returns at least one record even for empty text, so this means that all of
    // them are blank.
    if (header == records.end()) return std::unexpected("The CSV file is empty.");

    const Positions columns = find_columns(*header);
    // The time stands in one column, or in a date column and a time column.
    std::optional<std::size_t> time_column = at(columns, Column::taken_at);
    // A combined time column takes precedence; separate date and time columns are joined only when
    // it is absent and both of them exist.
    const bool two_time_columns = !time_column && at(columns, Column::date) && at(columns, Column::time);
    // A lone "date" or "time" column is taken to hold the whole date and time.
    if (!time_column) time_column = at(columns, Column::date) ? at(columns, Column::date) : at(columns, Column::time);
    // Collects every absent column, so that one message names them all.
    std::vector<std::string_view> missing;
    if (!time_column) missing.emplace_back("time");
    for (const auto& [column, name] : {std::pair{Column::systolic, "systolic"},
                                       std::pair{Column::diastolic, "diastolic"}, std::pair{Column::pulse, "pulse"}})
        if (!at(columns, column)) missing.emplace_back(name);
    if (!missing.empty())
        return std::unexpected(
            fmt::format("The CSV header must name the time, systolic, diastolic and pulse columns; missing: {}.",
                        fmt::join(missing, ", ")));

    db::ImportBatch batch;
    for (auto record = std::next(header); record != records.end(); ++record) {
        // The open quote has taken in the rest of the text, so this is the last record and its
        // rows cannot be told apart. Rows read before it are kept, and the rejection carries the
        // line where the record begins.
        if (!record->quote_closed) {
            batch.rejected.push_back({record->line, "A quote on this line is never closed."});
            break;
        }
        // Blank rows are neither imported nor reported.
        if (is_blank(*record)) continue;
        RowReader reader;
        db::ReadingEntry entry;
        entry.taken_at = reader.time(two_time_columns ? fmt::format("{} {}", field(*record, at(columns, Column::date)),
                                                                    field(*record, at(columns, Column::time)))
                                                      : std::string(field(*record, time_column)));
        // Reading goes on after a problem, so one rejection lists everything wrong with the row,
        // for example "Systolic is missing. Pulse 'x' is not a whole number."
        entry.systolic = reader.whole_number("Systolic", field(*record, at(columns, Column::systolic)));
        entry.diastolic = reader.whole_number("Diastolic", field(*record, at(columns, Column::diastolic)));
        // An empty pulse is a reading without one, as the export writes it.
        if (const auto pulse = field(*record, at(columns, Column::pulse)); !util::trim(pulse).empty())
            entry.pulse = reader.whole_number("Pulse", pulse);
        if (const auto note = field(*record, at(columns, Column::note)); !note.empty()) entry.note = std::string(note);
        // A row with any problem is rejected whole, since its entry may hold placeholder zeros and
        // empty text.
        if (reader.problems.empty())
            batch.rows.push_back({record->line, std::move(entry)});
        else
            batch.rejected.push_back({record->line, fmt::format("{}", fmt::join(reader.problems, " "))});
    }
    return batch;
}

}  // namespace lib
