import { Listbox, ListboxButton, ListboxOption, ListboxOptions } from "@headlessui/react";
import { CheckIcon, ChevronUpDownIcon } from "@heroicons/react/20/solid";
import { fieldFrame } from "../app/components/FormField";

export const sexChoices = [
  { value: "", label: "" },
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
    <Listbox value={shown.value} onChange={onChange}>
      <div className="relative mt-1">
        <ListboxButton
          id={id}
          className={`flex h-9.5 w-full items-center justify-between px-3 text-left ${fieldFrame}`}
        >
          <span>{shown.label}</span>
          <ChevronUpDownIcon className="size-5 text-gray-400" aria-hidden="true" />
        </ListboxButton>
        <ListboxOptions
          anchor="bottom start"
          className="z-40 w-(--button-width) rounded-md border border-border-light bg-white p-1 text-sm shadow-dialog focus:outline-none"
        >
          {sexChoices.map((choice) => (
            <ListboxOption
              key={choice.value}
              value={choice.value}
              aria-label={choice.label === "" ? "Not set" : undefined}
              className="group flex h-8 cursor-default items-center gap-2 rounded px-2 data-focus:bg-primary-50"
            >
              <CheckIcon className="invisible size-4 text-primary-600 group-data-selected:visible" aria-hidden="true" />
              {choice.label}
            </ListboxOption>
          ))}
        </ListboxOptions>
      </div>
    </Listbox>
  );
}
