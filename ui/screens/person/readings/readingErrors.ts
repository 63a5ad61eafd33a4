import { placeFieldErrors, type FieldErrors } from "../../../app/fieldErrors";

/** The reading form's fields with the labels the core's rules begin with. */
export const readingFieldLabels = {
  takenAt: "Date and time",
  systolic: "Systolic",
  diastolic: "Diastolic",
  pulse: "Pulse",
  note: "Note",
} as const;

export type ReadingField = keyof typeof readingFieldLabels;

export type ReadingErrors = FieldErrors<ReadingField>;

const labels = Object.entries(readingFieldLabels).map(([field, label]) => [label, field as ReadingField] as const);

/** Places the sentences of a refused reading beside their fields. */
export function placeErrors(text: string): ReadingErrors {
  return placeFieldErrors(text, labels);
}
