#pragma once

// Readings brought in from a file: checked against the rules of readings entered by hand and
// against what the person already has, then stored as readings entered by hand, all or nothing.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "db/reading_rules.h"

namespace db {

/// A line of the file, numbered as an editor numbers it.
struct ImportRow {
    int line = 0;
    ReadingEntry entry;
};

struct RejectedLine {
    int line = 0;
    std::string reason;
};

/// What a file held: the rows read, and the lines that could not be read at all.
struct ImportBatch {
    std::vector<ImportRow> rows;
    std::vector<RejectedLine> rejected;
};

struct ImportOutcome {
    std::int64_t new_readings = 0;
    std::vector<ImportRow> fresh = {};   // the new readings, checked, in the file's order
    std::int64_t duplicates = 0;         // the same time and values as a stored reading or an earlier line
    std::vector<RejectedLine> rejected;  // by line number
};

/// Sorts the batch's rows into new readings, duplicates and rejected lines for an active person.
/// With `commit`, stores the new readings in one transaction; when any line is rejected it stores
/// nothing and fails with "Nothing was imported. Line {n}: {reason}" for the first one.
std::expected<ImportOutcome, std::string> import_readings(std::int64_t person_id, const ImportBatch& batch,
                                                          bool commit);

}  // namespace db
