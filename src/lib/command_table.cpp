/*
 * Maps each command name a page can send to its argument list, its thread and its handler. The
 * ArgSpec arrays state what a call may carry; kCommands joins them to functions declared in the
 * included headers. A call goes from Dispatcher::dispatch to find_command, and the entry it gets
 * back decides where the handler runs and how decode_args reads the JSON. The handler then picks
 * values out of Args by the same names, so a name changed here must change there too. The tables
 * are const, so threads can read them without a lock.
 */
#include "lib/command_table.h"

#include <array>

#include "lib/app_commands.h"
#include "lib/app_platform.h"
#include "lib/backup_commands.h"
#include "lib/diagnostics_commands.h"
#include "lib/medication_commands.h"
#include "lib/monitor_commands.h"
#include "lib/readings_file_commands.h"
#include "lib/save_pdf_report.h"
#include "lib/store_commands.h"
#include "lib/update_commands.h"

namespace lib {
namespace {

using enum ArgType;

// C++ has no zero-length arrays, so this holds one filler entry that exists only to give the span
// below an address.
constexpr ArgSpec kNone[] = {{"", integer, false}};
// Length 0 hides the filler: a command listed with none declares no arguments, and decode_args
// gets an empty span.
constexpr std::span<const ArgSpec> none{kNone, 0};

// An entry of two values is an argument that the call must carry; a trailing false marks one that
// may be left out, such as note in the next list.
constexpr ArgSpec kPersonReadings[] = {{"personId", integer}, {"days", integer}, {"limit", integer}};
constexpr ArgSpec kAddReading[] = {{"personId", integer},  {"takenAt", text},  {"systolic", integer},
                                   {"diastolic", integer}, {"pulse", integer}, {"note", text, false}};
// Same fields as kAddReading except the first: readingId picks an existing reading, and the call
// sends the whole reading again, not just what changed.
constexpr ArgSpec kUpdateReading[] = {{"readingId", integer}, {"takenAt", text},  {"systolic", integer},
                                      {"diastolic", integer}, {"pulse", integer}, {"note", text, false}};
constexpr ArgSpec kReadingId[] = {{"readingId", integer}};
// Here note has no trailing false, unlike in the two lists above, so a call to set_reading_note
// must carry it.
constexpr ArgSpec kReadingNote[] = {{"readingId", integer}, {"note", text}};
constexpr ArgSpec kExportCsv[] = {{"personId", integer}, {"days", integer}};
constexpr ArgSpec kImportCsv[] = {{"personId", integer}, {"text", text}, {"commit", boolean}};
constexpr ArgSpec kHomeBpSummary[] = {{"personId", integer}, {"endDate", text, false}};
constexpr ArgSpec kName[] = {{"name", text}};
// Shared by profile, medication and monitor commands, so an argument added here is asked of all of
// them.
constexpr ArgSpec kPersonId[] = {{"personId", integer}};
constexpr ArgSpec kRename[] = {{"personId", integer}, {"name", text}};
// Only personId and name are required. weightKg and heightCm are the table's only arguments of
// type number; ids and readings use integer.
constexpr ArgSpec kUpdateProfile[] = {
    {"personId", integer},      {"name", text},       {"firstName", text, false},  {"lastName", text, false},
    {"birthdate", text, false}, {"sex", text, false}, {"weightKg", number, false}, {"heightCm", number, false},
    {"notes", text, false},
};
// Adding takes no stoppedOn; kUpdateMedication has it as an optional argument.
constexpr ArgSpec kAddMedication[] = {{"personId", integer}, {"name", text},      {"dose", text},
                                      {"schedule", text},    {"startedOn", text}, {"note", text, false}};
constexpr ArgSpec kChangeDose[] = {{"medicationId", integer}, {"dose", text}, {"changedOn", text}};
constexpr ArgSpec kStopMedication[] = {{"medicationId", integer}, {"stoppedOn", text}};
constexpr ArgSpec kUpdateMedication[] = {
    {"medicationId", integer},  {"name", text},        {"dose", text}, {"schedule", text}, {"startedOn", text},
    {"stoppedOn", text, false}, {"note", text, false},
};
constexpr ArgSpec kMedicationId[] = {{"medicationId", integer}};
constexpr ArgSpec kMedicationChanges[] = {{"personId", integer}, {"since", text, false}};
constexpr ArgSpec kPair[] = {
    {"bleId", text}, {"deviceIdentifier", text}, {"model", text, false}, {"keyHex", text, false}};
constexpr ArgSpec kBind[] = {{"bleId", text}, {"personId", integer}};
constexpr ArgSpec kBleId[] = {{"bleId", text}};
constexpr ArgSpec kUrl[] = {{"url", text}};
constexpr ArgSpec kOptionalPath[] = {{"path", text, false}};
constexpr ArgSpec kSavePdf[] = {{"defaultFileName", text}, {"bytes", ArgType::bytes}};
constexpr ArgSpec kSaveCsv[] = {{"defaultFileName", text}, {"text", text}};

// Window-thread commands run inside dispatch, on the caller's thread, and hold it up until they
// return. Worker commands can overlap with them and with each other, so their handlers share
// Services across threads. get_sync_progress and get_restore_progress are not worker commands,
// which lets them answer while a sync or restore still occupies a worker. The order of the list
// has no meaning as long as names differ; for two entries with one name, find_command would return
// the first.
const std::array kCommands = {
    Command{"ensure_app_db", none, Mode::on_window_thread, ensure_app_db},
    Command{"reset_local_data", none, Mode::on_window_thread, reset_local_data},
    Command{"get_home_cards", none, Mode::on_window_thread, get_home_cards},
    Command{"get_person_readings", kPersonReadings, Mode::on_window_thread, get_person_readings},
    Command{"add_reading", kAddReading, Mode::on_window_thread, add_reading},
    Command{"update_reading", kUpdateReading, Mode::on_window_thread, update_reading},
    Command{"delete_reading", kReadingId, Mode::on_window_thread, delete_reading},
    Command{"set_reading_note", kReadingNote, Mode::on_window_thread, set_reading_note},
    Command{"export_readings_csv", kExportCsv, Mode::on_window_thread, export_readings_csv},
    // A long file is checked line by line against the store; the window stays responsive meanwhile.
    Command{"import_readings_csv", kImportCsv, Mode::on_worker, import_readings_csv},
    Command{"get_home_bp_summary", kHomeBpSummary, Mode::on_worker, get_home_bp_summary},
    Command{"add_medication", kAddMedication, Mode::on_window_thread, add_medication},
    Command{"change_medication_dose", kChangeDose, Mode::on_window_thread, change_medication_dose},
    Command{"stop_medication", kStopMedication, Mode::on_window_thread, stop_medication},
    Command{"update_medication", kUpdateMedication, Mode::on_window_thread, update_medication},
    Command{"delete_medication", kMedicationId, Mode::on_window_thread, delete_medication},
    Command{"list_medications", kPersonId, Mode::on_window_thread, list_medications},
    // Two home-measurement weeks a change: like the week itself, off the window's thread.
    Command{"get_medication_changes", kMedicationChanges, Mode::on_worker, get_medication_changes},
    Command{"create_profile", kName, Mode::on_window_thread, create_profile},
    Command{"rename_profile", kRename, Mode::on_window_thread, rename_profile},
    Command{"delete_profile", kPersonId, Mode::on_window_thread, delete_profile},
    Command{"archive_profile", kPersonId, Mode::on_window_thread, archive_profile},
    Command{"get_person_profile", kPersonId, Mode::on_window_thread, get_person_profile},
    Command{"update_person_profile", kUpdateProfile, Mode::on_window_thread, update_person_profile},
    Command{"scan_omron_devices", none, Mode::on_worker, scan_omron_devices},
    Command{"list_omron_paired_devices", none, Mode::on_window_thread, list_omron_paired_devices},
    Command{"pair_omron_device", kPair, Mode::on_worker, pair_omron_device},
    Command{"bind_omron_device_to_person", kBind, Mode::on_window_thread, bind_omron_device_to_person},
    Command{"unbind_omron_device", kBleId, Mode::on_window_thread, unbind_omron_device},
    Command{"disable_omron_device", kBleId, Mode::on_window_thread, disable_omron_device},
    Command{"enable_omron_device", kBleId, Mode::on_window_thread, enable_omron_device},
    Command{"refresh_omron_paired_device_metadata", none, Mode::on_worker, refresh_omron_paired_device_metadata},
    Command{"sync_omron_device", kBleId, Mode::on_worker, sync_omron_device},
    Command{"sync_omron_person_device", kPersonId, Mode::on_worker, sync_omron_person_device},
    Command{"sync_omron_device_time", kBleId, Mode::on_worker, sync_omron_device_time},
    Command{"sync_omron_person_device_time", kPersonId, Mode::on_worker, sync_omron_person_device_time},
    Command{"get_sync_progress", none, Mode::on_window_thread, get_sync_progress},
    Command{"omron_debug_dump_chars", kBleId, Mode::on_worker, omron_debug_dump_chars},
    // The dialogs are modal over the window, so these run on its thread.
    Command{"save_pdf_report", kSavePdf, Mode::on_window_thread, save_pdf_report},
    Command{"save_readings_csv", kSaveCsv, Mode::on_window_thread, save_readings_csv},
    Command{"open_readings_csv", none, Mode::on_window_thread, open_readings_csv},
    // A copy of a long history takes seconds: the dialog still runs on the window's thread.
    Command{"backup_store", kOptionalPath, Mode::on_worker, backup_store},
    Command{"restore_store", kOptionalPath, Mode::on_worker, restore_store},
    Command{"get_restore_progress", none, Mode::on_window_thread, get_restore_progress},
    Command{"automatic_backup_status", none, Mode::on_window_thread, automatic_backup_status},
    Command{"diagnostics_contents", none, Mode::on_window_thread, diagnostics_contents},
    Command{"save_diagnostics", none, Mode::on_window_thread, save_diagnostics},
    Command{"diagnostics_archive", none, Mode::on_worker, diagnostics_archive},
    Command{"app_version", none, Mode::on_window_thread, app_version},
    Command{"open_url", kUrl, Mode::on_window_thread, open_url},
    Command{"app_platform", none, Mode::on_window_thread, app_platform},
    Command{"check_for_updates", none, Mode::on_worker, check_for_updates},
    Command{"install_update", none, Mode::on_worker, install_update},
};

}  // namespace

// Compares the full name, case included: "add_reading" is found, "Add_reading" and "add" are not.
// The pointer leads into kCommands, which lives as long as the program, so Dispatcher can keep it
// in a queued worker job after dispatch has returned.
const Command* find_command(std::string_view name) {
    for (const Command& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

// A view in table order, not a copy; it stays valid for the life of the program.
std::span<const Command> all_commands() { return kCommands; }

}  // namespace lib
