import { fieldFrame } from "../../app/components/FormField";
import { Select } from "../../app/components/Select";

const sexChoices = [
  { value: "", label: "", spokenLabel: "Not set" },
  { value: "female", label: "Female" },
  { value: "male", label: "Male" },
] as const;

interface SexListboxProps {
  id?: string;
  /** The stored value; one the page does not offer shows as not set but is kept until a choice is made. */
  value: string;
  onChange: (value: string) => void;
}

export function SexListbox({ id, value, onChange }: SexListboxProps) {
  const shown = sexChoices.find((choice) => choice.value === value) ?? sexChoices[0];
  return (
    <Select
      id={id}
      choices={sexChoices}
      value={shown.value}
      onChange={onChange}
      className="mt-1"
      buttonClassName={`h-9.5 ${fieldFrame}`}
    />
  );
}
