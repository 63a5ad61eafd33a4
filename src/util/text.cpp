/*
 * Offers two kinds of text helpers: Unicode-aware ones built on GLib, which leave malformed UTF-8
 * as it is, and ASCII ones that change only the 26 capital letters and pass other bytes through.
 * Trimming moves two offsets inward and returns a view into the caller's text, so the result is
 * valid only as long as that text.
 */
#include "util/text.h"

#include <memory>

#include <glib.h>

namespace util {
namespace {

// GLib's space test leaves out vertical tab and NEXT LINE, which White_Space includes.
bool is_white_space(gunichar c) { return g_unichar_isspace(c) || c == 0x0B || c == 0x85; }

// GLib reports a malformed sequence as -1 and an incomplete one as -2, both cast to gunichar.
bool is_character(gunichar c) { return c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_utf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

std::string_view trim(std::string_view text) {
    const char* data = text.data();
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        // The remaining length is passed so that a sequence cut off by the end of the view is not
        // read beyond it.
        const gunichar c = g_utf8_get_char_validated(data + begin, static_cast<gssize>(end - begin));
        if (!is_character(c) || !is_white_space(c)) break;
        begin = static_cast<std::size_t>(g_utf8_next_char(data + begin) - data);
    }
    while (end > begin) {
        // Steps back over continuation bytes, but not past what the first loop trimmed; null means
        // that no start byte was found.
        const char* previous = g_utf8_find_prev_char(data + begin, data + end);
        if (previous == nullptr) break;
        const gunichar c = g_utf8_get_char_validated(previous, static_cast<gssize>(data + end - previous));
        if (!is_character(c) || !is_white_space(c)) break;
        end = static_cast<std::size_t>(previous - data);
    }
    return text.substr(begin, end - begin);
}

std::string utf8_lower(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
    std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                      &g_free);
    return lowered ? std::string(lowered.get()) : std::string(text);
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace util
