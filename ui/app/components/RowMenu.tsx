import { Menu, MenuButton, MenuItem, MenuItems } from "@headlessui/react";
import { EllipsisVerticalIcon } from "@heroicons/react/20/solid";

export interface RowMenuItem {
  label: string;
  onSelect: () => void;
  disabled?: boolean;
}

/** The row's "more" menu: opens below its button and closes on a click anywhere outside. */
export function RowMenu({ label, items }: { label: string; items: readonly RowMenuItem[] }) {
  return (
    <Menu>
      <MenuButton
        aria-label={label}
        className="flex size-8 items-center justify-center rounded-md text-text-secondary hover:bg-primary-50 hover:text-primary-700"
      >
        <EllipsisVerticalIcon className="size-5" aria-hidden="true" />
      </MenuButton>
      <MenuItems
        anchor="bottom end"
        className="z-40 mt-1 min-w-44 rounded-md border border-border-light bg-white p-1 text-sm shadow-dialog focus:outline-none"
      >
        {items.map((item) => (
          <MenuItem key={item.label} disabled={item.disabled}>
            <button
              type="button"
              onClick={item.onSelect}
              className="block w-full rounded px-3 py-1.5 text-left data-disabled:cursor-not-allowed data-disabled:opacity-60 data-focus:bg-primary-50 data-focus:text-primary-700"
            >
              {item.label}
            </button>
          </MenuItem>
        ))}
      </MenuItems>
    </Menu>
  );
}
