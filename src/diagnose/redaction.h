#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/connection.h"

namespace diagnose {

/// What a diagnostics archive says instead of who someone is: each person (archived ones
/// included) is "person 1", "person 2", ... in the order they were added, and their names
/// and the home folder are replaced wherever a text shows them.
class Redaction {
public:
    struct Person {
        std::int64_t id = 0;
        std::vector<std::string> names;  // display name, first and last name, as stored
    };

    /// `people` in the order they were added; `home` is replaced by "~" ("" replaces nothing).
    Redaction(const std::vector<Person>& people, std::string home);

    /// "person {n}"; "person ?" for an id that was not among the people.
    std::string alias(std::int64_t person_id) const;

    /// The text with every name, as a whole word, replaced by its person's alias.
    std::string apply(std::string_view text) const;
    /// Every text inside `json`, applied to in place.
    void apply_to(nlohmann::ordered_json& json) const;

private:
    std::map<std::int64_t, std::string> aliases_;
    std::vector<std::pair<std::string, std::string>> replacements_;  // longest text first
};

/// The redaction of everyone in the store, archived people included.
std::expected<Redaction, std::string> redaction_for_store(db::Connection& connection, std::string home);

}  // namespace diagnose
