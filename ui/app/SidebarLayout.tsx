import { useState, type ReactNode } from "react";
import { Dialog, DialogBackdrop, DialogPanel } from "@headlessui/react";
import { Bars3Icon, XMarkIcon } from "@heroicons/react/24/outline";
import type { HomeCard } from "./core/records";
import { useNavigation } from "./navigation/useNavigation";
import { SidebarNav } from "./SidebarNav";
import { useSelectedPerson } from "./useSelectedPerson";
import { Wordmark } from "./Wordmark";

const iconButton =
  "flex size-10 items-center justify-center rounded-md text-gray-600 hover:bg-gray-50 hover:text-indigo-600";

/**
 * The frame: the sidebar at the left and the screen beside it. Where the window is too narrow
 * for both (a small window, or a large zoom), the sidebar folds into a menu button above the screen.
 */
export function SidebarLayout({ cards, children }: { cards: readonly HomeCard[]; children: ReactNode }) {
  const { view, navigate } = useNavigation();
  const { selectedId, shown, select } = useSelectedPerson(view, cards);
  const [menuOpen, setMenuOpen] = useState(false);

  const openPerson = (personId: number) => {
    select(personId);
    navigate({ screen: "person", personId });
  };
  const nav = (onChosen?: () => void) => (
    <SidebarNav cards={cards} shown={shown} selectedId={selectedId} onOpenPerson={openPerson} onChosen={onChosen} />
  );

  return (
    <div className="min-h-screen">
      <aside className="fixed inset-y-0 left-0 hidden w-72 flex-col border-r border-gray-200 bg-white sidebar:flex">
        <div className="flex h-16 shrink-0 items-center px-6">
          <Wordmark className="text-2xl" />
        </div>
        {nav()}
      </aside>
      <div className="flex h-screen flex-col sidebar:ml-72">
        <header className="flex h-14 shrink-0 items-center gap-3 border-b border-gray-200 bg-white px-3 sidebar:hidden">
          <button type="button" onClick={() => setMenuOpen(true)} aria-label="Open menu" className={iconButton}>
            <Bars3Icon className="size-6" aria-hidden="true" />
          </button>
          <Wordmark className="text-xl" />
        </header>
        {/* Positioned, so that what a screen places absolutely (screen-reader texts) scrolls inside it, never past it. */}
        <main className="relative flex-1 overflow-y-auto px-4 py-4 sidebar:px-8 sidebar:py-6">{children}</main>
      </div>
      <Dialog
        open={menuOpen}
        onClose={() => setMenuOpen(false)}
        aria-label="Menu"
        className="relative z-50 sidebar:hidden"
      >
        <DialogBackdrop className="fixed inset-0 bg-gray-900/60" />
        <DialogPanel className="fixed inset-y-0 left-0 flex w-72 max-w-[85vw] flex-col overflow-y-auto bg-white shadow-dialog">
          <div className="flex h-14 shrink-0 items-center justify-between gap-3 px-3">
            <Wordmark className="text-xl" />
            <button type="button" onClick={() => setMenuOpen(false)} aria-label="Close menu" className={iconButton}>
              <XMarkIcon className="size-6" aria-hidden="true" />
            </button>
          </div>
          {nav(() => setMenuOpen(false))}
        </DialogPanel>
      </Dialog>
    </div>
  );
}
