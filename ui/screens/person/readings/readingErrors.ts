/** The reading form's fields with the labels the core's rules begin with. */
export const readingFieldLabels = {
  takenAt: "Date and time",
  systolic: "Systolic",
  diastolic: "Diastolic",
  pulse: "Pulse",
  note: "Note",
} as const;

export type ReadingField = keyof typeof readingFieldLabels;

export interface ReadingErrors {
  fields: Partial<Record<ReadingField, string>>;
  /** Sentences that name no field. */
  general: string[];
}

const fields = Object.keys(readingFieldLabels) as ReadingField[];

/**
 * Places the sentences of a refused reading beside their fields: the core writes each broken rule
 * on a line of its own, starting with the field's label.
 */
export function placeErrors(text: string): ReadingErrors {
  const errors: ReadingErrors = { fields: {}, general: [] };
  for (const sentence of text.split("\n").map((line) => line.trim())) {
    if (sentence === "") continue;
    const field = fields.find((key) => sentence.startsWith(readingFieldLabels[key]));
    if (!field) errors.general.push(sentence);
    else errors.fields[field] = [errors.fields[field], sentence].filter(Boolean).join(" ");
  }
  return errors;
}
