/*
 * Gives error texts to cli::next_step and checks the advice that comes back, which varnolite
 * prints on the line after the error. The function sees the text alone, so the wording of an error
 * decides its advice, and rewording an error elsewhere can silently change what the user is told.
 * The table pairs complete error texts with complete advice, and one loop compares them row by
 * row.
 */
#include "cli/next_step.h"

#include <gtest/gtest.h>

namespace {

// A new error text belongs in this table, either with its advice or with an empty step when the
// text itself says what to do, as "Run 'varnolite db:init' first" does. Rejected input such as
// "Changed on must use YYYY-MM-DD." counts as telling enough.
TEST(NextStep, EveryFailureEndsInSomethingToDo) {
    // Some rows hold two hints at once. "Failed to begin sync transaction: database is locked"
    // must lead to waiting for the other program, not to the general advice, and "Insufficient
    // authentication" must lead to pairing again although the text begins with a failed
    // subscription. The last row matches nothing known and must get the fallback, so an unforeseen
    // error still ends in something to do.
    const struct {
        const char* error;
        const char* step;  // "" : the text names its own
    } cases[] = {
        {"DB_NOT_FOUND: Run 'varnolite db:init' first", ""},
        {"Authentication rejected (response: [81, 0f]). Re-pair the device.", ""},
        {"Device 'AA' not found. Make sure it is in range and advertising.", ""},
        {"Device 'AA' failed preconnect scan gate (seen=false). Re-scan and ensure it is advertising.", ""},
        {"Monitor 'AA' was not heard by a scan. Hold it in pairing mode, or give --identifier and --model.", ""},
        {"No pairing key found for 'X'. Pair the device first from the Devices screen.",
         "Pair it with: varnolite pair --ble-id BLE_ID (varnolite scan lists them)"},
        {"No device is bound for Ann. Bind one first in the Devices screen.",
         "Bind one with: varnolite devices:bind --person NAME --identifier ID (varnolite devices:list lists them)"},
        {"Profile 'Nobody' not found.", "See the profiles with: varnolite people:list"},
        {"Nothing was imported. Line 3: Date and time matches a different reading already stored.",
         "Correct that line of the file, then import it again; --dry-run lists every rejected line."},
        {"Failed to write backup: '/home/u/b.sqlite' already exists",
         "Give a new file in a folder you can write to: varnolite db:backup FILE"},
        {"Cannot restore the backup: 'a.txt' is not a Moravelle backup. Your data was not changed.",
         "Choose a file Moravelle wrote as a backup; it keeps its own in ~/.local/share/Moravelle/backups."},
        {"Cannot restore the backup: 'b.sqlite' was made by a newer version of Moravelle (schema 3; this version "
         "reads up to schema 2). Update Moravelle, then restore it. Your data was not changed.",
         ""},
        {"Cannot determine home directory",
         "Set HOME (or XDG_DATA_HOME) as for your own login, for example in the timer's service, then run the "
         "command again."},
        {"No BLE adapter found. Is Bluetooth enabled?",
         "Plug in a Bluetooth adapter or switch Bluetooth on (bluetoothctl power on), then run the command again."},
        {"CONNECT_TIMEOUT: timed out after 12s while connecting",
         "Keep the monitor close and awake (press its Bluetooth button), then run the command again. If it keeps "
         "happening, run 'varnolite diagnose' and send the archive to support."},
        {"read block addr=0x02ac size=56: Packet CRC error (XOR=0x01)",
         "The monitor answered in a way Moravelle does not expect. Run the command again; if it keeps happening, run "
         "'varnolite diagnose --dump BLE_ID' and send the archive to support."},
        {"Failed to subscribe to blood pressure measurements 2a35: Insufficient authentication",
         "The monitor no longer knows this computer. Pair it again with: varnolite pair --ble-id BLE_ID"},
        {"Failed to list BLE adapters: org.freedesktop.DBus.Error.NoReply",
         "Check Bluetooth with 'bluetoothctl show', then run the command again. If it keeps happening, run "
         "'varnolite diagnose' and send the archive to support."},
        {"Failed to begin sync transaction: database is locked",
         "Run the command again when the Moravelle window or the other varnolite has finished."},
        {"Failed to open DB: unable to open database file",
         "Check that the data folder (~/.local/share/Moravelle) can be written and has free space. If it keeps "
         "happening, run 'varnolite diagnose' and send the archive to support."},
        {"Name cannot be empty.\nDose must be 100 characters or less.\nStopped on cannot be in the future.", ""},
        {"Changed on must use YYYY-MM-DD.", ""},
        {"Medication id 9 not found.", "See the periods and their ids with: varnolite meds:list --person NAME"},
        {"Dates overlap another period of Ramipril (from 2025-03-01, still taken).",
         "See the periods with: varnolite meds:list --person NAME. A new dose of one taken now is: varnolite "
         "meds:change --id ID --dose DOSE"},
        {"Something nobody foresaw",
         "If it keeps happening, run 'varnolite diagnose' and send the archive to support."},
    };
    for (const auto& [error, step] : cases) {
        // Holds no value when there is no advice to add.
        const auto next = cli::next_step(error);
        // value_or("") makes "no advice" equal to the table's empty step. The error is printed on
        // failure, since all rows share this one line.
        EXPECT_EQ(next.value_or(""), step) << error;
    }
}

}  // namespace
