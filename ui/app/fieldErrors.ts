/** The sentences of a refused form: those that name a field, by field, and the rest. */
export interface FieldErrors<Field extends string> {
  fields: Partial<Record<Field, string>>;
  /** Sentences that name no field. */
  general: string[];
}

/**
 * Places the sentences of a refusal beside their fields: the core writes each broken rule on a line of its own,
 * starting with the field's label. `labels` pairs each label a sentence may begin with with its field.
 */
export function placeFieldErrors<Field extends string>(
  text: string,
  labels: ReadonlyArray<readonly [string, Field]>,
): FieldErrors<Field> {
  const errors: FieldErrors<Field> = { fields: {}, general: [] };
  for (const sentence of text.split("\n").map((line) => line.trim())) {
    if (sentence === "") continue;
    const field = labels.find(([label]) => sentence.startsWith(label))?.[1];
    if (field === undefined) errors.general.push(sentence);
    else errors.fields[field] = [errors.fields[field], sentence].filter(Boolean).join(" ");
  }
  return errors;
}
