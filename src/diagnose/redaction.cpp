#include "diagnose/redaction.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "db/statement.h"

namespace diagnose {
namespace {

/// A byte that belongs to a word: ASCII letters and digits, '_', and every byte of a
/// non-ASCII character, so that "Ann" is not found inside "Anna" or "Annë", nor the home
/// folder "/home/ann" inside "/home/anna".
bool word_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 || c == '_';
}

bool whole_word_at(std::string_view text, std::size_t at, std::size_t length) {
    const bool starts = at == 0 || !word_byte(text[at - 1]);
    const bool ends = at + length == text.size() || !word_byte(text[at + length]);
    return starts && ends;
}

}  // namespace

Redaction::Redaction(const std::vector<Person>& people, std::string home) {
    int number = 0;
    for (const Person& person : people) {
        const std::string alias = fmt::format("person {}", ++number);
        aliases_[person.id] = alias;
        for (const std::string& name : person.names)
            if (!name.empty()) replacements_.emplace_back(name, alias);
    }
    // A home folder of "/" would turn every path into nonsense and hides nobody.
    if (home.size() > 1) replacements_.emplace_back(std::move(home), "~");
    // "Anne Marie" goes before "Anne", so that the longer name is replaced as a whole.
    std::ranges::stable_sort(replacements_, std::ranges::greater{},
                             [](const auto& replacement) { return replacement.first.size(); });
}

std::string Redaction::alias(std::int64_t person_id) const {
    auto found = aliases_.find(person_id);
    return found == aliases_.end() ? "person ?" : found->second;
}

std::string Redaction::apply(std::string_view text) const {
    std::string result(text);
    for (const auto& [secret, replacement] : replacements_) {
        for (std::size_t at = result.find(secret); at != std::string::npos; at = result.find(secret, at)) {
            if (whole_word_at(result, at, secret.size())) {
                result.replace(at, secret.size(), replacement);
                at += replacement.size();
            } else {
                at += 1;
            }
        }
    }
    return result;
}

void Redaction::apply_to(nlohmann::ordered_json& json) const {
    if (json.is_string())
        json = apply(json.get_ref<const std::string&>());
    else if (json.is_structured())
        for (auto& member : json) apply_to(member);
}

std::expected<Redaction, std::string> redaction_for_store(db::Connection& connection, std::string home) {
    auto statement = db::query(connection, "SELECT id, name, first_name, last_name FROM people ORDER BY id",
                               "Failed to read people");
    if (!statement) return std::unexpected(statement.error());
    std::vector<Redaction::Person> people;
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        people.push_back({statement->integer(0), {statement->text(1), statement->text(2), statement->text(3)}});
    }
    return Redaction(people, std::move(home));
}

}  // namespace diagnose
