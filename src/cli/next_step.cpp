/*
 * Chooses the advice printed after an error. The text is lowered once and searched for the parts
 * listed in an ordered table, and the first rule with a hit decides. A rule with a step returns
 * that step, a rule without one returns nothing, and a text that no rule knows gets the diagnose
 * advice. The order of the table is therefore part of the logic: a specific rule has to stand
 * before any broader one whose parts also occur in its texts.
 */
#include "cli/next_step.h"

#include <algorithm>
#include <array>

#include "util/text.h"

namespace cli {
namespace {

// A ninth part does not compile; a larger family needs a wider array or a second rule with the
// same step.
struct Rule {
    // Only the error text is lowered, so a part written with a capital letter would never be
    // found.
    std::array<std::string_view, 8> any_of;  // lower-case parts of the text; empty entries never match
    // The two kinds of empty differ: an empty part is skipped, while an empty step ends the search
    // without advice.
    std::string_view step;                   // empty: the text names its own step
};

// Used only when no rule matches. Several rules spell out similar advice in their own steps, so a
// change of wording here has to be repeated there.
constexpr std::string_view kDiagnose =
    "If it keeps happening, run 'varnolite diagnose' and send the archive to support.";

// First match wins: the texts that point at the window's screens get varnolite's command, then
// texts that already name a step are left alone, then the monitor link's failure families.
constexpr std::array kRules{
    Rule{{"pair the device first"}, "Pair it with: varnolite pair --ble-id BLE_ID (varnolite scan lists them)"},
    // A monitor that dropped its bond (paired with a phone since) refuses the link until paired again.
    Rule{{"insufficient authentication", "insufficient encryption"},
         "The monitor no longer knows this computer. Pair it again with: varnolite pair --ble-id BLE_ID"},
    Rule{{"bind one first"},
         "Bind one with: varnolite devices:bind --person NAME --identifier ID (varnolite devices:list lists them)"},
    Rule{{"enable it first", "enable the device"},
         "Enable it on the Devices screen of the Moravelle window, or pair it again with: varnolite pair --ble-id "
         "BLE_ID"},
    Rule{{"paired device not found"}, "See the paired monitors with: varnolite devices:list"},
    Rule{{"is archived"}, "Archived profiles take no new monitors. See the active ones with: varnolite people:list"},
    Rule{{"profile '", "person id"}, "See the profiles with: varnolite people:list"},
    Rule{{"failed to write backup"}, "Give a new file in a folder you can write to: varnolite db:backup FILE"},
    Rule{{"already exists"}, "Choose another name; varnolite people:list shows the names in use."},
    Rule{{"cannot determine home directory"},
         "Set HOME (or XDG_DATA_HOME) as for your own login, for example in the timer's service, then run the "
         "command again."},
    Rule{{"failed to save diagnostics"}, "Give a folder you can write to: varnolite diagnose --out FILE"},
    Rule{{"nothing was imported"},
         "Correct that line of the file, then import it again; --dry-run lists every rejected line."},
    Rule{{"retry", "try again", "re-pair", "make sure", "ensure", "turn bluetooth on", "unblock", "varnolite "}, ""},
    Rule{{"must be", "give --identifier", "update moravelle", "must use", "cannot be empty", "cannot be in the future",
          "cannot be before", "cannot be after"},
         ""},
    Rule{{"medication id", "already stopped"}, "See the periods and their ids with: varnolite meds:list --person NAME"},
    Rule{{"overlap another period"},
         "See the periods with: varnolite meds:list --person NAME. A new dose of one taken now is: varnolite "
         "meds:change --id ID --dose DOSE"},
    Rule{{"cannot restore the backup"},
         "Choose a file Moravelle wrote as a backup; it keeps its own in ~/.local/share/Moravelle/backups."},
    Rule{{"no ble adapter found"},
         "Plug in a Bluetooth adapter or switch Bluetooth on (bluetoothctl power on), then run the command again."},
    Rule{{"system bus policy"},
         "Ask the computer's administrator to let this user use Bluetooth, then run the command "
         "again."},
    Rule{{"timeout waiting for", "timed out", "notification stream ended"},
         "Keep the monitor close and awake (press its Bluetooth button), then run the command again. If it keeps "
         "happening, run 'varnolite diagnose' and send the archive to support."},
    Rule{{"packet crc error", "packet truncated", "packet too short", "unexpected data length", "start transmission",
          "time write", "time-sync payload"},
         "The monitor answered in a way Moravelle does not expect. Run the command again; if it keeps happening, run "
         "'varnolite diagnose --dump BLE_ID' and send the archive to support."},
    Rule{{"omron ble service", "on omron service", "omron tx characteristic", "unlock characteristic"},
         "Check that this is an Omron monitor of the BLEsmart family, then run 'varnolite diagnose --dump BLE_ID' "
         "and send the archive to support."},
    Rule{{"failed to connect to device", "scan", "ble adapters", "peripherals", "adapter events", "notification",
          "failed to subscribe", "failed to write"},
         "Check Bluetooth with 'bluetoothctl show', then run the command again. If it keeps happening, run "
         "'varnolite diagnose' and send the archive to support."},
    Rule{{"database is locked"},
         "Run the command again when the Moravelle window or the other varnolite has finished."},
    Rule{{"open db", "database", "db directory", "disk i/o"},
         "Check that the data folder (~/.local/share/Moravelle) can be written and has free space. If it keeps "
         "happening, run 'varnolite diagnose' and send the archive to support."},
};

}  // namespace

std::optional<std::string> next_step(std::string_view error) {
    const std::string lower = util::ascii_lower(error);
    // "Timeout waiting for notification" fits the timeout rule and the later one listing
    // "notification"; the timeout rule stands first, so the advice is to keep the monitor awake.
    // Likewise "database is locked" must stay ahead of plain "database", or a lock would be
    // answered with advice about the data folder.
    for (const Rule& rule : kRules) {
        // Unused places in the array are empty views, and find() reports an empty part at position
        // 0. Without the empty() test the first rule would match every error.
        const bool matches = std::ranges::any_of(
            rule.any_of, [&](std::string_view part) { return !part.empty() && lower.find(part) != std::string::npos; });
        if (!matches) continue;
        // Returns instead of searching on: "Scan failed, try again" would otherwise reach the
        // "scan" rule and get a second instruction.
        if (rule.step.empty()) return std::nullopt;
        return std::string(rule.step);
    }
    // An empty error text ends here too, as no part can be found in it.
    return std::string(kDiagnose);
}

}  // namespace cli
