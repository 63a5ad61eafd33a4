import { Listbox, ListboxButton, ListboxOption, ListboxOptions } from "@headlessui/react";
import { CheckIcon, ChevronUpDownIcon } from "@heroicons/react/20/solid";

export interface Choice<T> {
  value: T;
  label: string;
  /** What speech says for a choice whose label is empty. */
  spokenLabel?: string;
}

interface SelectProps<T> {
  choices: readonly Choice<T>[];
  /** The chosen value; one that is not among the choices shows as an empty button. */
  value: T;
  onChange: (value: T) => void;
  id?: string;
  "aria-label"?: string;
  /** Size and frame of the button; the wrapper's own layout goes in `className`. */
  buttonClassName: string;
  className?: string;
}

/** A drop-down of choices, with a check beside the chosen one. */
export function Select<T extends string | number>({
  choices,
  value,
  onChange,
  id,
  "aria-label": ariaLabel,
  buttonClassName,
  className = "",
}: SelectProps<T>) {
  const chosen = choices.find((choice) => choice.value === value);
  return (
    <Listbox value={value} onChange={onChange}>
      <div className={`relative ${className}`}>
        <ListboxButton
          id={id}
          aria-label={ariaLabel}
          className={`flex w-full items-center justify-between gap-2 px-3 text-left ${buttonClassName}`}
        >
          <span className="truncate">{chosen?.label ?? ""}</span>
          <ChevronUpDownIcon className="size-5 shrink-0 text-gray-400" aria-hidden="true" />
        </ListboxButton>
        <ListboxOptions
          anchor="bottom start"
          className="z-40 w-(--button-width) rounded-md border border-border-light bg-white p-1 text-sm shadow-dialog empty:invisible focus:outline-none"
        >
          {choices.map((choice) => (
            <ListboxOption
              key={choice.value}
              value={choice.value}
              aria-label={choice.spokenLabel}
              className="group flex h-8 cursor-default items-center gap-2 rounded px-2 data-focus:bg-primary-50"
            >
              <CheckIcon className="invisible size-4 text-primary-600 group-data-selected:visible" aria-hidden="true" />
              <span className="truncate">{choice.label}</span>
            </ListboxOption>
          ))}
        </ListboxOptions>
      </div>
    </Listbox>
  );
}
