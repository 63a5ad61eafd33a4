/*
 * Declares every command with its options, parses the arguments and runs the one action that
 * belongs to the command given. Each command is stored beside a function taking the core, and that
 * function's result becomes the exit status. Option values land in local variables of run(), which
 * the actions capture by reference, so the variables must live until the action has returned. The
 * order after parsing matters: usage errors come first, then the check for a store, and only then
 * are the log and the core created.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/console.h"
#include "cli/diagnose_action.h"
#include "cli/medication_actions.h"
#include "cli/monitor_actions.h"
#include "cli/store_actions.h"
#include "cli/summary_action.h"
#include "cli/sync_action.h"
#include "db/connection.h"
#include "db/location.h"
#include "lib/app_settings.h"
#include "lib/core.h"
#include "lib/diagnostics_log.h"

namespace cli {
namespace {

using Action = std::function<int(lib::Core&)>;

/// A command named like the application's texts name it ("db:init"). CLI11 refuses ':' when a
/// command is created but not when it is renamed, and parsing matches the name as a whole.
CLI::App* add_command(CLI::App& app, std::vector<std::pair<CLI::App*, Action>>& actions, const std::string& name,
                      const std::string& description, Action action) {
    // For "db:init" the command is created as "db-init" and renamed within the same statement. A
    // name without a colon, such as "scan", passes through unchanged.
    std::string placeholder = name;
    std::replace(placeholder.begin(), placeholder.end(), ':', '-');
    CLI::App* command = app.add_subcommand(placeholder, description)->name(name);
    // The app owns the command; the pointer kept here lets run() ask after parsing whether this
    // was the one given.
    actions.emplace_back(command, std::move(action));
    return command;
}

/// Why the store cannot be used yet: it was never made, or its folder cannot be found.
std::optional<std::string> missing_store() {
    // Returns the text to report, or nothing when the database file exists. The file is only
    // looked for, not opened, so a damaged one passes here and is left to the command itself.
    auto database = db::database_path();
    if (!database) return database.error();
    if (!db::file_exists(*database)) return std::string(db::kDbNotFoundAdvice);
    return std::nullopt;
}

}  // namespace

int run(int argc, char** argv) {
    CLI::App app{
        "The command-line companion of Moravelle: the same people, monitors and readings as the "
        "application, for scripts and scheduled syncs.",
        "varnolite"};
    app.set_version_flag("--version", "varnolite " + std::string(lib::settings::version));
    // Exactly one command is needed: none or a second one is a parse error. The loop at the end
    // relies on this when it stops at the first match.
    app.require_subcommand(1);
    app.footer("Exit status: 0 done, 1 failed, 2 usage error.");

    std::vector<std::pair<CLI::App*, Action>> actions;
    // Captures app and actions by reference, so each command below is registered in both with one
    // call. It returns the command so that options can be attached to it.
    const auto add = [&](const std::string& name, const std::string& description, Action action) {
        return add_command(app, actions, name, description, std::move(action));
    };

    // The pointer is kept because this command is exempt from the store check after parsing: it
    // makes the store.
    CLI::App* init_command = add("db:init", "Create the database and its tables (safe to repeat)", init_database);

    // Still empty when the action is created; parsing fills it before the action runs. Capturing
    // it by value would freeze the empty string. The same holds for the option variables of the
    // commands below.
    std::string backup_file;
    add("db:backup", "Write a consistent copy of the database to FILE, even while a sync runs",
        [&](lib::Core& core) { return backup_database(core, backup_file); })
        ->add_option("FILE", backup_file, "Where to write the backup (an existing file is never replaced)")
        ->required();

    std::string restore_file;
    // Kept for the store check as well, since restoring must work where no database exists yet.
    CLI::App* restore_command =
        add("db:restore", "Replace the database with a backup; the current data is kept in the backups folder first",
            [&](lib::Core& core) { return restore_database(core, restore_file); });
    restore_command->add_option("FILE", restore_file, "The backup to restore")->required();

    bool people_json = false;
    add("people:list", "List the active people with their latest reading", [&](lib::Core& core) {
        return list_people(core, people_json);
    })->add_flag("--json", people_json, "Print the records as JSON");

    std::string new_person;
    add("people:add", "Add a person", [&](lib::Core& core) { return add_person(core, new_person); })
        ->add_option("NAME", new_person, "The person's display name")
        ->required();

    bool devices_json = false;
    add("devices:list", "List the paired monitors and the people they are bound to", [&](lib::Core& core) {
        return list_devices(core, devices_json);
    })->add_flag("--json", devices_json, "Print the records as JSON");

    std::string bind_person, bind_identifier;
    CLI::App* bind = add("devices:bind", "Bind a paired monitor to a person",
                         [&](lib::Core& core) { return bind_device(core, bind_person, bind_identifier); });
    bind->add_option("--person", bind_person, "The person's name")->required();
    bind->add_option("--identifier", bind_identifier,
                     "The monitor's Bluetooth id or the identifier it was paired under")
        ->required();

    int scan_seconds = 8;
    bool scan_json = false;
    CLI::App* scan_command = add("scan", "List the monitors heard nearby", [&](lib::Core& core) {
        return scan(core, std::chrono::seconds(scan_seconds), scan_json);
    });
    // Both ends are included: 1 and 120 pass, while 0 and 121 end as usage errors before any scan
    // starts. The initial 8 applies when the option is left out, and capture_default_str() shows
    // it in the help.
    scan_command->add_option("--seconds", scan_seconds, "How long to listen")
        ->check(CLI::Range(1, 120))
        ->capture_default_str();
    scan_command->add_flag("--json", scan_json, "Print the records as JSON");

    PairRequest pair_request;
    std::string pair_identifier, pair_model;
    // The option pointers are null until add_option() runs further down. The action captures them
    // by reference, so it sees the final pointers when it is called.
    CLI::Option* identifier_option = nullptr;
    CLI::Option* model_option = nullptr;
    CLI::App* pair_command = add("pair", "Pair a monitor held in pairing mode", [&](lib::Core& core) {
        // An option tests true when it was given on the command line. Only then is its text copied
        // into the request, so that "not given" stays distinct from any text and the default
        // described in the help can apply.
        if (*identifier_option) pair_request.identifier = pair_identifier;
        if (*model_option) pair_request.model = pair_model;
        return pair(core, pair_request);
    });
    // Written straight into the request because it is required, so there is no "not given" case to
    // tell apart.
    pair_command->add_option("--ble-id", pair_request.ble_id, "The monitor's Bluetooth id (see scan)")->required();
    identifier_option = pair_command->add_option("--identifier", pair_identifier,
                                                 "The name to register it under (default: the name it advertises)");
    model_option = pair_command->add_option(
        "--model", pair_model, "Its model (default: a standard monitor's own, else taken from the identifier)");

    std::string sync_person;
    bool sync_all = false;
    bool sync_scheduled = false;
    CLI::App* sync_command =
        add("sync", "Read new readings from one person's monitors or from every monitor", [&](lib::Core& core) {
            // An empty person stands for every monitor. The checks below make sure that exactly
            // one of --person and --all was given, so sync_person is never passed on unset.
            return sync(core,
                        {.person = sync_all ? std::nullopt : std::optional(sync_person), .scheduled = sync_scheduled});
        });
    CLI::Option* person_option = sync_command->add_option("--person", sync_person, "The person whose monitors to read");
    CLI::Option* all_option =
        sync_command->add_flag("--all", sync_all, "Every bound, enabled monitor, one after another, as one run");
    // Giving both is a parse error; CLI11 applies the exclusion in both directions.
    person_option->excludes(all_option);
    sync_command->add_flag("--scheduled", sync_scheduled, "Record the run as scheduled (for timers)");
    // Covers the case that excludes() cannot: neither option given. The callback runs inside
    // app.parse(), so the exception reaches the handler there and ends as a usage error, status 2.
    sync_command->parse_complete_callback([&] {
        if (!*person_option && !*all_option) throw CLI::ValidationError("sync", "give --person NAME or --all");
    });

    std::string clock_ble_id;
    add("time:set", "Set a monitor's clock to this computer's local time",
        [&](lib::Core& core) { return set_time(core, clock_ble_id); })
        ->add_option("--ble-id", clock_ble_id, "The monitor's Bluetooth id")
        ->required();

    ExportRequest export_request;
    std::int64_t export_days = 0;
    CLI::Option* days_option = nullptr;
    CLI::App* export_command =
        add("readings:export", "Write a person's readings to standard output, oldest first", [&](lib::Core& core) {
            // Without --days the request keeps its own initial value, and the 0 in export_days is
            // never passed on. With the option, PositiveNumber has already refused 0 and negative
            // numbers.
            if (*days_option) export_request.days = export_days;
            return export_readings(core, export_request);
        });
    export_command->add_option("--person", export_request.person, "The person's name")->required();
    days_option =
        export_command
            ->add_option("--days", export_days, "Only the readings of the N days up to the person's latest reading")
            ->check(CLI::PositiveNumber);
    // The match is exact, so "CSV" in capitals is refused. The default shown in the help is
    // whatever the request's format field starts with.
    export_command->add_option("--format", export_request.format, "csv (a header row, RFC 4180 quoting) or json")
        ->check(CLI::IsMember({"csv", "json"}))
        ->capture_default_str();

    ImportRequest import_request;
    CLI::App* import_command =
        add("readings:import", "Add the readings of a CSV file to a person's, as entered by hand, all or nothing",
            [&](lib::Core& core) { return import_readings(core, import_request); });
    import_command->add_option("--person", import_request.person, "The person's name")->required();
    // ExistingFile is tested while parsing, so a wrong path or a folder gives status 2 and the
    // import never starts.
    import_command
        ->add_option("FILE", import_request.file,
                     "A CSV file whose header names the time (or date and time), systolic, diastolic and pulse "
                     "columns; \",\" or \";\" between fields")
        ->required()
        ->check(CLI::ExistingFile);
    import_command->add_flag("--dry-run", import_request.dry_run,
                             "Only count the new readings, duplicates and rejected lines");

    SummaryRequest summary_request;
    std::string summary_end;
    CLI::Option* end_option = nullptr;
    CLI::App* summary_command =
        add("summary", "A person's home blood-pressure week: morning and evening averages, first day left out",
            [&](lib::Core& core) {
                // The date is passed on as text; nothing at this level checks that it is a valid
                // day.
                if (*end_option) summary_request.end_date = summary_end;
                return print_home_summary(core, summary_request);
            });
    summary_command->add_option("--person", summary_request.person, "The person's name")->required();
    end_option = summary_command->add_option("--end", summary_end,
                                             "The week's last day, YYYY-MM-DD (default: the latest reading's date)");
    summary_command->add_flag("--json", summary_request.json, "Print the record as JSON");

    std::string meds_person;
    bool meds_json = false;
    CLI::App* meds_list = add("meds:list", "List a person's medication periods, the newest start first",
                              [&](lib::Core& core) { return list_medications(core, meds_person, meds_json); });
    // Required, so the action never runs with an empty default for the person; a missing name ends
    // as a usage error.
    meds_list->add_option("--person", meds_person, "The person's name")->required();
    meds_list->add_flag("--json", meds_json, "Print the records as JSON");

    NewMedication new_medication;
    std::string started_on, new_note;
    CLI::Option* started_option = nullptr;
    CLI::Option* note_option = nullptr;
    CLI::App* meds_add = add("meds:add", "Record a medication a person takes", [&](lib::Core& core) {
        // The start date and the note are optional and copied only when given. The other fields
        // are bound directly to the request, because parsing fails without them.
        if (*started_option) new_medication.started_on = started_on;
        if (*note_option) new_medication.note = new_note;
        return add_medication(core, new_medication);
    });
    meds_add->add_option("--person", new_medication.person, "The person's name")->required();
    meds_add->add_option("--name", new_medication.name, "The medication's name")->required();
    meds_add->add_option("--dose", new_medication.dose, "The dose, such as \"5 mg\"")->required();
    meds_add->add_option("--schedule", new_medication.schedule, "When it is taken: morning, evening, both, or in words")
        ->required();
    started_option = meds_add->add_option("--started", started_on, "The first day taken, YYYY-MM-DD (default: today)");
    note_option = meds_add->add_option("--note", new_note, "A note");

    std::int64_t change_id = 0;
    std::string change_dose, changed_on;
    CLI::Option* changed_option = nullptr;
    CLI::App* meds_change =
        add("meds:change", "Change a medication's dose: the period ends the day before and a new one starts",
            [&](lib::Core& core) {
                // Passes the date only when --on was given; otherwise an empty optional leaves the
                // choice of day to the called function. The initial 0 in change_id is never used,
                // since --id is required.
                return change_medication_dose(core, change_id, change_dose,
                                              *changed_option ? std::optional(changed_on) : std::nullopt);
            });
    meds_change->add_option("--id", change_id, "The period's id (see meds:list)")->required();
    meds_change->add_option("--dose", change_dose, "The new dose")->required();
    changed_option = meds_change->add_option("--on", changed_on, "The first day of the new dose (default: today)");

    std::int64_t stop_id = 0;
    std::string stopped_on;
    CLI::Option* stopped_option = nullptr;
    CLI::App* meds_stop = add("meds:stop", "Record that a medication was stopped", [&](lib::Core& core) {
        // Same pattern as for changing a dose: no --on means an empty optional, not an empty
        // string.
        return stop_medication(core, stop_id, *stopped_option ? std::optional(stopped_on) : std::nullopt);
    });
    meds_stop->add_option("--id", stop_id, "The period's id (see meds:list)")->required();
    stopped_option = meds_stop->add_option("--on", stopped_on, "The last day taken, YYYY-MM-DD (default: today)");

    std::string export_meds_person;
    add("meds:export", "Write a person's medication periods to standard output as CSV, oldest first",
        [&](lib::Core& core) { return export_medications(core, export_meds_person); })
        ->add_option("--person", export_meds_person, "The person's name")
        ->required();

    std::string diagnose_out, diagnose_dump;
    CLI::Option* out_option = nullptr;
    CLI::Option* dump_option = nullptr;
    // Kept for the store check, which this command skips.
    CLI::App* diagnose_command =
        add("diagnose", "Save a diagnostics archive to send when a monitor misbehaves (no readings, names or keys)",
            [&](lib::Core& core) {
                // Built inside the action from the two optional texts. With neither option given
                // it is passed on with its initial values.
                DiagnoseRequest request;
                if (*out_option) request.out = diagnose_out;
                if (*dump_option) request.dump_ble_id = diagnose_dump;
                return diagnose(core, request);
            });
    out_option = diagnose_command->add_option(
        "--out", diagnose_out, "Where to write it (default: moravelle-diagnostics-{date}-{time}.tar.gz here)");
    dump_option = diagnose_command->add_option(
        "--dump", diagnose_dump, "Also dump this monitor's Bluetooth services and characteristics (its BLE ID)");

    // Help, version and errors all arrive as exceptions derived from ParseError. app.exit() prints
    // the matching text and returns a code; CLI11's various nonzero codes are reduced to the
    // single usage status that the footer promises.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version end parsing with status 0; every other parse failure is a usage error.
        return app.exit(error) == 0 ? kOk : kUsage;
    }

    // A timer whose data folder is wrong must fail every time, not report that there was nothing
    // to do. Diagnostics are wanted most when something is wrong, so they work without a store,
    // and a restore on a new computer makes the store it replaces.
    if (!init_command->parsed() && !diagnose_command->parsed() && !restore_command->parsed())
        if (auto missing = missing_store()) return report_error(*missing);

    // Built only now, so that --help and usage errors never touch Bluetooth or the data folder.
    const auto diagnostics_log = lib::open_diagnostics_log("varnolite");
    // Declared after the log, so it is destroyed first and the log object outlives everything the
    // core does, including its shutdown.
    lib::Core core;
    // Actions were stored in the order of registration, and at most one command can have been
    // parsed, so the order does not affect the outcome.
    for (const auto& [command, action] : actions)
        if (command->parsed()) return action(core);
    // Parsing already fails when no command is given, so this only gives the function a defined
    // result should no entry match.
    return kUsage;
}

}  // namespace cli
