import { invoke } from "../bridge/invoke";
import type {
  ActionResult,
  AutomaticBackupStatus,
  DiagnosticsArchive,
  DiagnosticsContents,
  HomeBpSummary,
  HomeCard,
  ImportPreview,
  Medication,
  MedicationChange,
  MedicationInput,
  OpenedFile,
  PairedDevice,
  PairResult,
  PersonProfile,
  PersonReading,
  ReadingInput,
  Platform,
  ProfileUpdate,
  ResetResult,
  RestoreProgress,
  RestoreResult,
  SavedFile,
  ScannedDevice,
  SyncProgressEntry,
  SyncResult,
  UpdateCheckResult,
} from "./records";

// One wrapper per core command the page calls, with exactly the command's argument keys.

export const ensureAppDb = () => invoke<ActionResult>("ensure_app_db");
export const resetLocalData = () => invoke<ResetResult>("reset_local_data");
export const getHomeCards = () => invoke<HomeCard[]>("get_home_cards");
export const getPersonReadings = (personId: number, days: number, limit: number) =>
  invoke<PersonReading[]>("get_person_readings", { personId, days, limit });
export const addReading = (personId: number, reading: ReadingInput) =>
  invoke<number>("add_reading", { personId, ...reading });
export const updateReading = (readingId: number, reading: ReadingInput) =>
  invoke<ActionResult>("update_reading", { readingId, ...reading });
export const deleteReading = (readingId: number) => invoke<ActionResult>("delete_reading", { readingId });
export const setReadingNote = (readingId: number, note: string) =>
  invoke<ActionResult>("set_reading_note", { readingId, note });
export const exportReadingsCsv = (personId: number, days: number) =>
  invoke<string>("export_readings_csv", { personId, days });
export const importReadingsCsv = (personId: number, text: string, commit: boolean) =>
  invoke<ImportPreview>("import_readings_csv", { personId, text, commit });
/** Without `endDate`, the week ends on the date of the person's latest reading. */
export const getHomeBpSummary = (personId: number, endDate?: string) =>
  invoke<HomeBpSummary>("get_home_bp_summary", endDate === undefined ? { personId } : { personId, endDate });
/** A new period is taken until it is stopped. */
export const addMedication = (personId: number, medication: Omit<MedicationInput, "stoppedOn">) =>
  invoke<number>("add_medication", { personId, ...medication });
export const changeMedicationDose = (medicationId: number, dose: string, changedOn: string) =>
  invoke<number>("change_medication_dose", { medicationId, dose, changedOn });
export const stopMedication = (medicationId: number, stoppedOn: string) =>
  invoke<ActionResult>("stop_medication", { medicationId, stoppedOn });
export const updateMedication = (medicationId: number, medication: MedicationInput) =>
  invoke<ActionResult>("update_medication", { medicationId, ...medication });
export const deleteMedication = (medicationId: number) => invoke<ActionResult>("delete_medication", { medicationId });
export const listMedications = (personId: number) => invoke<Medication[]>("list_medications", { personId });
/** Without `since`, the changes of the last 12 months. */
export const getMedicationChanges = (personId: number, since?: string) =>
  invoke<MedicationChange[]>("get_medication_changes", since === undefined ? { personId } : { personId, since });
export const createProfile = (name: string) => invoke<ActionResult>("create_profile", { name });
export const deleteProfile = (personId: number) => invoke<ActionResult>("delete_profile", { personId });
export const archiveProfile = (personId: number) => invoke<ActionResult>("archive_profile", { personId });
export const getPersonProfile = (personId: number) => invoke<PersonProfile>("get_person_profile", { personId });
export const updatePersonProfile = (update: ProfileUpdate) =>
  invoke<ActionResult>("update_person_profile", { ...update });
export const scanOmronDevices = () => invoke<ScannedDevice[]>("scan_omron_devices");
export const listOmronPairedDevices = () => invoke<PairedDevice[]>("list_omron_paired_devices");
/** Without a model the core takes a standard monitor's own. */
export const pairOmronDevice = (bleId: string, deviceIdentifier: string, model?: string) =>
  invoke<PairResult>(
    "pair_omron_device",
    model === undefined ? { bleId, deviceIdentifier } : { bleId, deviceIdentifier, model },
  );
export const bindOmronDeviceToPerson = (bleId: string, personId: number) =>
  invoke<ActionResult>("bind_omron_device_to_person", { bleId, personId });
export const unbindOmronDevice = (bleId: string) => invoke<ActionResult>("unbind_omron_device", { bleId });
export const disableOmronDevice = (bleId: string) => invoke<ActionResult>("disable_omron_device", { bleId });
export const enableOmronDevice = (bleId: string) => invoke<ActionResult>("enable_omron_device", { bleId });
export const syncOmronDevice = (bleId: string) => invoke<SyncResult>("sync_omron_device", { bleId });
export const syncOmronPersonDevice = (personId: number) => invoke<SyncResult>("sync_omron_person_device", { personId });
export const syncOmronDeviceTime = (bleId: string) => invoke<ActionResult>("sync_omron_device_time", { bleId });
export const getSyncProgress = () => invoke<SyncProgressEntry[]>("get_sync_progress");
export const appPlatform = () => invoke<Platform>("app_platform");
export const checkForUpdates = () => invoke<UpdateCheckResult>("check_for_updates");
export const installUpdate = () => invoke<string>("install_update");
export const savePdfReport = (defaultFileName: string, bytes: number[]) =>
  invoke<SavedFile>("save_pdf_report", { defaultFileName, bytes });
export const saveReadingsCsv = (defaultFileName: string, text: string) =>
  invoke<SavedFile>("save_readings_csv", { defaultFileName, text });
export const openReadingsCsv = () => invoke<OpenedFile | null>("open_readings_csv");
/** Without a path the window's dialogs ask the user; the dev server needs one. */
export const backupStore = (path?: string) => invoke<SavedFile>("backup_store", path === undefined ? {} : { path });
export const restoreStore = (path?: string) =>
  invoke<RestoreResult>("restore_store", path === undefined ? {} : { path });
export const getRestoreProgress = () => invoke<RestoreProgress>("get_restore_progress");
export const automaticBackupStatus = () => invoke<AutomaticBackupStatus>("automatic_backup_status");
export const diagnosticsContents = () => invoke<DiagnosticsContents>("diagnostics_contents");
export const saveDiagnostics = () => invoke<SavedFile>("save_diagnostics");
export const diagnosticsArchive = () => invoke<DiagnosticsArchive>("diagnostics_archive");
export const appVersion = () => invoke<string>("app_version");
export const openUrl = (url: string) => invoke<null>("open_url", { url });
