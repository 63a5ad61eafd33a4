import { Listbox, ListboxButton, ListboxOption, ListboxOptions } from "@headlessui/react";
import { CheckIcon, ChevronUpDownIcon } from "@heroicons/react/20/solid";
import type { HomeCard } from "../app/core/records";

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
    <Listbox value={value} onChange={onChange}>
      <div className="relative min-w-[150px]">
        <ListboxButton
          // The name carries the shown choice too, so that speech and sight agree.
          aria-label={chosen ? `${label}: ${chosen.person_name}` : label}
          className="flex h-8.5 w-full items-center justify-between gap-2 rounded-md border border-border bg-white px-3 text-left text-sm focus:border-primary-500 focus:outline-none focus:ring-2 focus:ring-primary-200"
        >
          <span className="truncate">{chosen?.person_name ?? ""}</span>
          <ChevronUpDownIcon className="size-5 shrink-0 text-gray-400" aria-hidden="true" />
        </ListboxButton>
        <ListboxOptions
          anchor="bottom start"
          className="z-40 w-(--button-width) rounded-md border border-border-light bg-white p-1 text-sm shadow-dialog empty:invisible focus:outline-none"
        >
          {people.map((person) => (
            <ListboxOption
              key={person.person_id}
              value={person.person_id}
              className="group flex h-8 cursor-default items-center gap-2 rounded px-2 data-focus:bg-primary-50"
            >
              <CheckIcon className="invisible size-4 text-primary-600 group-data-selected:visible" aria-hidden="true" />
              <span className="truncate">{person.person_name}</span>
            </ListboxOption>
          ))}
        </ListboxOptions>
      </div>
    </Listbox>
  );
}
