import { BluetoothIcon } from "../../app/components/BluetoothIcon";
import { Button } from "../../app/components/Button";
import { Panel } from "../../app/components/Panel";
import { usePlatformTexts } from "../../app/platform/usePlatformTexts";

/** Explains Bluetooth access; asks the system for nothing, which prompts on first use by itself. */
export function BluetoothStep({ onBack, onContinue }: { onBack: () => void; onContinue: () => void }) {
  const { bluetoothStepTitle, bluetoothStep } = usePlatformTexts();
  const [first, bold, last] = bluetoothStep;
  return (
    <Panel>
      <div className="flex size-12 items-center justify-center rounded-lg bg-primary-50">
        <BluetoothIcon className="size-6 text-primary-600" aria-hidden="true" />
      </div>
      <h2 className="mt-4 text-lg font-semibold">{bluetoothStepTitle}</h2>
      <p className="mt-1 text-sm text-text-secondary">
        Moravelle needs Bluetooth to communicate with your Omron monitor.
      </p>
      <div className="mt-4 space-y-1 rounded-md border border-primary-100 bg-primary-50 px-4 py-3 text-sm">
        <p>{first}</p>
        <p className="font-bold">{bold}</p>
        <p>{last}</p>
      </div>
      <div className="mt-6 flex items-center justify-between">
        <Button variant="ghost" onClick={onBack}>
          Back
        </Button>
        <Button onClick={onContinue}>Continue</Button>
      </div>
    </Panel>
  );
}
