import { placeFieldErrors, type FieldErrors } from "../../../app/fieldErrors";

/** The medication forms' fields with the labels the core's rules begin with. */
export const medicationFieldLabels = {
  name: "Name",
  dose: "Dose",
  schedule: "When taken",
  startedOn: "Started on",
  stoppedOn: "Stopped on",
  changedOn: "Changed on",
  note: "Note",
} as const;

export type MedicationField = keyof typeof medicationFieldLabels;

export type MedicationErrors = FieldErrors<MedicationField>;

const labels = [
  ...Object.entries(medicationFieldLabels).map(([field, label]) => [label, field as MedicationField] as const),
  // An overlap with another period of the same medication is a matter of when this one started.
  ["Dates", "startedOn"] as const,
];

/** Places the sentences of a refused medication beside their fields. */
export function placeMedicationErrors(text: string): MedicationErrors {
  return placeFieldErrors(text, labels);
}
