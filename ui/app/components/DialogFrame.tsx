import type { ReactNode } from "react";
import { Dialog, DialogBackdrop, DialogPanel, DialogTitle } from "@headlessui/react";

interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  title: string;
  children: ReactNode;
  /** The buttons, placed at the bottom right. */
  actions: ReactNode;
}

/** The modal every dialog of the page uses: dimmed window, fading panel, buttons at the bottom right. */
export function DialogFrame({ open, onClose, title, children, actions }: DialogFrameProps) {
  return (
    <Dialog open={open} onClose={onClose} className="relative z-50">
      <DialogBackdrop
        transition
        className="fixed inset-0 bg-gray-900/60 transition-opacity duration-200 data-closed:opacity-0"
      />
      {/* Scrolls as a whole when the window is too short for the panel. */}
      <div className="fixed inset-0 overflow-y-auto">
        <div className="flex min-h-full items-center justify-center p-4">
          <DialogPanel
            transition
            className="w-full max-w-md rounded-block bg-surface-card p-6 shadow-dialog transition-opacity duration-200 data-closed:opacity-0"
          >
            <DialogTitle className="text-lg font-semibold">{title}</DialogTitle>
            <div className="mt-2 text-sm text-text-secondary">{children}</div>
            <div className="mt-6 flex flex-wrap justify-end gap-2">{actions}</div>
          </DialogPanel>
        </div>
      </div>
    </Dialog>
  );
}
