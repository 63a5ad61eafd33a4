import { CheckIcon } from "@heroicons/react/24/outline";
import { Button } from "../../app/components/Button";
import { Panel } from "../../app/components/Panel";

export function DoneStep({ onFinish }: { onFinish: () => void }) {
  return (
    <Panel className="flex flex-col items-center text-center">
      <div className="flex size-14 items-center justify-center rounded-full bg-success-light">
        <CheckIcon className="size-7 text-success" aria-hidden="true" />
      </div>
      <h2 className="mt-4 text-lg font-semibold">You're all set!</h2>
      <p className="mt-1 text-sm text-text-secondary">
        Moravelle is ready to sync readings. You can add devices or manage profiles any time.
      </p>
      <Button className="mt-6 w-full" onClick={onFinish}>
        Go to dashboard
      </Button>
    </Panel>
  );
}
