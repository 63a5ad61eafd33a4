import { Dialog, DialogPanel, DialogTitle } from "@headlessui/react";
import { Button } from "../../app/components/Button";
import { Panel } from "../../app/components/Panel";
import { usePlatformTexts } from "../../app/platform/usePlatformTexts";

/** Said before every scan of the wizard, so that a system prompt never comes as a surprise. */
export function ScanAccessOverlay({
  open,
  onCancel,
  onContinue,
}: {
  open: boolean;
  onCancel: () => void;
  onContinue: () => void;
}) {
  const texts = usePlatformTexts();
  return (
    <Dialog open={open} onClose={onCancel} className="relative z-50">
      <div className="fixed inset-0 bg-black/30" aria-hidden="true" />
      <div className="fixed inset-0 overflow-y-auto">
        <div className="flex min-h-full items-center justify-center p-4">
          <DialogPanel as={Panel} className="w-full max-w-sm shadow-dialog">
            <DialogTitle className="text-base font-semibold">{texts.scanOverlayTitle}</DialogTitle>
            <p className="mt-2 text-sm text-text-secondary">{texts.scanOverlayText}</p>
            <div className="mt-5 flex justify-end gap-2">
              <Button variant="ghost" onClick={onCancel}>
                Cancel
              </Button>
              <Button onClick={onContinue}>Continue</Button>
            </div>
          </DialogPanel>
        </div>
      </div>
    </Dialog>
  );
}
