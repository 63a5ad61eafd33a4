import { Menu, MenuButton, MenuItem, MenuItems } from "@headlessui/react";
import { CheckIcon, ChevronUpDownIcon } from "@heroicons/react/20/solid";
import { UserIcon } from "@heroicons/react/24/outline";
import { Avatar } from "./Avatar";
import type { HomeCard } from "./core/records";

interface PersonSwitcherProps {
  cards: readonly HomeCard[];
  shown: HomeCard | undefined;
  selectedId: number | undefined;
  onChoose: (personId: number) => void;
}

export function PersonSwitcher({ cards, shown, selectedId, onChoose }: PersonSwitcherProps) {
  return (
    <Menu as="div" className="relative">
      <MenuButton
        disabled={!shown}
        className="flex w-full items-center gap-3 rounded-md px-2 py-2 text-left text-sm font-medium hover:bg-gray-50 disabled:cursor-not-allowed disabled:opacity-70 disabled:hover:bg-transparent"
      >
        {shown ? (
          <Avatar name={shown.person_name} />
        ) : (
          <span className="flex size-8 items-center justify-center rounded-full bg-gray-100 text-gray-500">
            <UserIcon className="size-5" aria-hidden="true" />
          </span>
        )}
        <span className="min-w-0 flex-1 truncate">{shown ? shown.person_name : "Caregiver"}</span>
        <ChevronUpDownIcon className="size-5 text-gray-400" aria-hidden="true" />
      </MenuButton>
      <MenuItems
        anchor={{ to: "top start", gap: 6 }}
        className="z-40 w-(--button-width) rounded-block border border-border-light bg-white p-1 shadow-dialog focus:outline-none"
      >
        {cards.map((card) => (
          <MenuItem key={card.person_id}>
            <button
              type="button"
              onClick={() => onChoose(card.person_id)}
              className="flex w-full items-center gap-3 rounded-md px-2 py-1.5 text-sm data-focus:bg-primary-50"
            >
              <Avatar name={card.person_name} size="sm" />
              <span className="min-w-0 flex-1 truncate text-left">{card.person_name}</span>
              {card.person_id === selectedId && <CheckIcon className="size-4 text-indigo-600" aria-label="Selected" />}
            </button>
          </MenuItem>
        ))}
      </MenuItems>
    </Menu>
  );
}
