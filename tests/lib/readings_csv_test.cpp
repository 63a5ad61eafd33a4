/*
 * Checks the CSV code directly, with no store or dispatcher: how one field is written, how a
 * file's text becomes rows and rejected lines, and whether notes survive the trip through both.
 * Writing puts an apostrophe before text that a spreadsheet could take for a formula, and parsing
 * takes it off again, so the two sides have to change together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "lib/readings_csv.h"

namespace {

TEST(CsvField, QuotedOnlyWhenItMustBe) {
    // A comma, quote, CR or LF puts the field in quotes, with inner quotes doubled. A leading =,
    // +, -, @ or tab gets an apostrophe first, and that apostrophe goes inside the quotes if both
    // apply. Text that already starts with '= gets another one, or reading it back would strip an
    // apostrophe the user typed.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"BLEsmart_0000", "BLEsmart_0000"},
        {"", ""},
        {"Hall, upstairs", "\"Hall, upstairs\""},
        {"the \"good\" one", "\"the \"\"good\"\" one\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"Küche", "Küche"},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1 after dinner", "'+1 after dinner"},
        {"-", "'-"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tindented", "'\tindented"},
        {"'=already guarded", "''=already guarded"},
        {"it's fine", "it's fine"},
    };
    for (const auto& c : cases) EXPECT_EQ(lib::csv_field(c.text), c.written) << c.text;
}

/// Each row as "line: time sys/dia pulse note" and each rejected line as "line: reason".
std::vector<std::string> parsed(const std::string& text) {
    // Accepted rows are listed before rejected lines whatever their order in the file, and an
    // error for the whole file becomes a single entry.
    auto batch = lib::parse_readings_csv(text);
    if (!batch) return {"error: " + batch.error()};
    std::vector<std::string> lines;
    for (const auto& row : batch->rows)
        lines.push_back(fmt::format("{}: {} {}/{} {} {}", row.line, row.entry.taken_at, row.entry.systolic,
                                    row.entry.diastolic, row.entry.pulse ? std::to_string(*row.entry.pulse) : "none",
                                    row.entry.note.value_or("-")));
    for (const auto& rejected : batch->rejected) lines.push_back(fmt::format("{}: {}", rejected.line, rejected.reason));
    return lines;
}

TEST(ParseReadingsCsv, ReadsTheHeadersNamesAndCountsLinesAsAnEditorDoes) {
    using Lines = std::vector<std::string>;
    const std::pair<std::string, Lines> cases[] = {
        {"taken_at,systolic,diastolic,pulse\n2025-02-01T08:00:00,120,80,60\n", {"2: 2025-02-01T08:00:00 120/80 60 -"}},
        // An empty pulse is a reading without one, as the export writes it.
        {"taken_at,systolic,diastolic,pulse\n2025-02-01T08:00:00,120,80, \n", {"2: 2025-02-01T08:00:00 120/80 none -"}},
        // A note over two lines moves the next line's number on by two.
        {"Datetime,Sys,Dia,HR,Note\r\n2025-02-01 08:00,120,80,60,\"a\r\nb\"\r\n2025-02-02 08:00,121,81,61,\r\n",
         {"2: 2025-02-01 08:00 120/80 60 a\r\nb", "4: 2025-02-02 08:00 121/81 61 -"}},
        {"\n\ntime;systolic;diastolic;pul\r2025-02-01 08:00;120;80;60\r", {"4: 2025-02-01 08:00 120/80 60 -"}},
        // "date" alone holds the whole time; a second systolic column is ignored.
        {"date,systolic,diastolic,pulse,systolic\n2025-02-01 08:00, 120 ,80,60,999\n",
         {"2: 2025-02-01 08:00 120/80 60 -"}},
        {"date,sys,dia,pulse\n2025-02-01 08:00,+120,80.0,-60\n",
         {"2: Systolic '+120' is not a whole number. Diastolic '80.0' is not a whole number."}},
        {"date,sys,dia,pulse\n,120,80,60\n2025-02-02 08:00,\"121,80,60\n2025-02-03 08:00,122,80,60\n",
         {"2: Date and time is missing.", "3: A quote on this line is never closed."}},
        // The day-first dotted date is read; a date with slashes could be either way round.
        {"taken_at,sys,dia,pulse\n16.12.2026 07:30,120,80,60\n16.12.2026T07:31:05,121,80,60\n"
         "12/16/2026 07:30,120,80,60\n",
         {"2: 2026-12-16 07:30 120/80 60 -", "3: 2026-12-16T07:31:05 121/80 60 -",
          "4: Date and time '12/16/2026 07:30' is ambiguous: use YYYY-MM-DD HH:MM or DD.MM.YYYY HH:MM."}},
        {"date,time,sys,dia,pulse\n16.12.2026,07:30,120,80,60\n", {"2: 2026-12-16 07:30 120/80 60 -"}},
        {"date,sys,dia\n",
         {"error: The CSV header must name the time, systolic, diastolic and pulse columns; "
          "missing: pulse."}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(ReadingsCsv, NotesThatLookLikeFormulasComeBackExactly) {
    const char* notes[] = {"=1+1",     "+cmd|' /C calc'!A0", "-5 after a walk", "@SUM(A1)", "\tindented",
                           "\rreturn", "'=guarded by hand",  "''+twice",        "'quoted",  "'",
                           "plain"};
    nlohmann::ordered_json readings = nlohmann::ordered_json::array();
    for (const char* note : notes)
        readings.push_back({{"taken_at", "2025-02-01T08:00:00"},
                            {"systolic", 120},
                            {"diastolic", 80},
                            {"pulse", 60},
                            {"device_identifier", "BLEsmart_1"},
                            {"source", "monitor"},
                            {"note", note}});
    // The rows share one moment and are still all returned, because the parser by itself does not
    // look for duplicates.
    const auto batch = lib::parse_readings_csv(lib::readings_csv(readings, lib::CsvColumns::device_source_note));
    ASSERT_TRUE(batch) << batch.error();
    // Has to be an assertion that stops the test, since the loop below indexes the rows by note.
    ASSERT_EQ(batch->rows.size(), std::size(notes));
    for (std::size_t i = 0; i < std::size(notes); ++i) EXPECT_EQ(batch->rows[i].entry.note, notes[i]) << notes[i];
}

}  // namespace
