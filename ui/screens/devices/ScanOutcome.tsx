import { FailureBox } from "../../app/components/FailureBox";
import { Notice } from "../../app/components/Notice";
import { usePlatformTexts } from "../../app/platform/usePlatformTexts";
import { useFailure } from "../../app/useFailure";

/** After a scan that heard no monitor, in the dialog and in the wizard. */
export const noMonitorAnswered =
  "No monitor answered. Hold its Bluetooth/Transfer button for 3-5 seconds until the display flashes, then scan again.";

/** How a scan ended when it found nothing to list: why it failed and what to try, or that nothing answered. */
export function ScanOutcome({ failure, nothingFound }: { failure: string | null; nothingFound: boolean }) {
  const { scanFailureHint } = usePlatformTexts();
  const { notice } = useFailure();
  if (failure !== null) return <FailureBox notice={notice(failure, { family: "monitor" })} hint={scanFailureHint} />;
  if (nothingFound) {
    return (
      <div className="mt-3">
        <Notice>{noMonitorAnswered}</Notice>
      </div>
    );
  }
  return null;
}
