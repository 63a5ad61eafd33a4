import { Select } from "./Select";
import type { HomeCard } from "../core/records";

interface PersonListboxProps {
  people: readonly HomeCard[];
  /** The chosen person's id; 0 when there is nobody to choose. */
  value: number;
  onChange: (personId: number) => void;
  label: string;
}

/** A drop-down of every person by name. */
export function PersonListbox({ people, value, onChange, label }: PersonListboxProps) {
  const chosen = people.find((person) => person.person_id === value);
  return (
    <Select
      choices={people.map((person) => ({ value: person.person_id, label: person.person_name }))}
      value={value}
      onChange={onChange}
      // The name carries the shown choice too, so that speech and sight agree.
      aria-label={chosen ? `${label}: ${chosen.person_name}` : label}
      className="min-w-[150px]"
      buttonClassName="h-8.5 rounded-md border border-border bg-white text-sm focus:border-primary-500 focus:outline-none focus:ring-2 focus:ring-primary-200"
    />
  );
}
