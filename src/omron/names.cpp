/*
 * Works on advertised device names: recognises a monitor by its name, derives a model text from it
 * and keeps a short list of recent names. Trimming goes through trim_unicode, which returns a view
 * into the caller's text, so the functions that keep a result copy it into a string.
 */
#include "omron/names.h"

#include <glib.h>

namespace omron {

std::string_view trim_unicode(std::string_view text) {
    // Walk UTF-8 characters so that multi-byte spaces (e.g. U+3000) are trimmed too.
    std::size_t begin = 0;
    std::size_t end = text.size();
    const char* data = text.data();
    while (begin < end) {
        const gunichar c = g_utf8_get_char_validated(data + begin, static_cast<gssize>(end - begin));
        // Malformed or cut-off UTF-8 (-1 and -2) stops the trimming and stays in the text.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
        begin = static_cast<std::size_t>(g_utf8_next_char(data + begin) - data);
    }
    while (end > begin) {
        const char* prev = g_utf8_find_prev_char(data + begin, data + end);
        if (prev == nullptr) break;
        const gunichar c = g_utf8_get_char_validated(prev, static_cast<gssize>(data + end - prev));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
        end = static_cast<std::size_t>(prev - data);
    }
    return text.substr(begin, end - begin);
}

bool is_blesmart_name(std::string_view name) {
    return name.find("BLEsmart_") != std::string_view::npos || name.find("BLESmart_") != std::string_view::npos;
}

bool is_omron_monitor_name(std::string_view name) {
    if (is_blesmart_name(name)) return true;
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // "omron" matches in any case, "HEM" only in capitals, and "BP" only at the start.
    return lower.find("omron") != std::string::npos || name.find("HEM") != std::string_view::npos ||
           name.starts_with("BP");
}

std::string infer_model_from_device_name(std::string_view name) {
    std::string_view model = trim_unicode(name);
    // "BP100 [x]" is cut to "BP100 " and trimmed again; "[x]" leaves nothing and yields "Omron".
    if (const auto bracket = model.find('['); bracket != std::string_view::npos) model = model.substr(0, bracket);
    model = trim_unicode(model);
    return model.empty() ? std::string("Omron") : std::string(model);
}

void push_recent_discovered_name(std::deque<std::string>& names, std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    // Blank names take no place; otherwise the oldest goes once five are held.
    if (trimmed.empty()) return;
    while (names.size() >= 5) names.pop_front();
    names.emplace_back(trimmed);
}

}  // namespace omron
