import { useCallback, useState } from "react";
import { scanOmronDevices } from "../../app/core/commands";
import type { PairResult, ScannedDevice } from "../../app/core/records";
import { failureText } from "../../app/errorMessage";
import { markPaired } from "./monitorRecords";

/**
 * A scan for monitors and what it found. It lives in the component that shows it, so a dialog
 * closed or a wizard step left mid-scan takes the scan's late answer with it.
 */
export function useMonitorScan() {
  const [scanning, setScanning] = useState(false);
  const [results, setResults] = useState<ScannedDevice[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  // Whether a scan has ended with a list, so that an empty one can say that nothing answered.
  const [answered, setAnswered] = useState(false);

  const scan = useCallback(async () => {
    setScanning(true);
    setResults([]);
    setFailure(null);
    setAnswered(false);
    try {
      setResults(await scanOmronDevices());
      setAnswered(true);
    } catch (reason) {
      setFailure(failureText(reason));
    } finally {
      setScanning(false);
    }
  }, []);

  const paired = useCallback((result: PairResult) => setResults((current) => markPaired(current, result)), []);

  return { scanning, results, failure, nothingFound: answered && results.length === 0, scan, paired };
}
