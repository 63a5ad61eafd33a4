import { useCallback, useEffect, useState } from "react";
import { listOmronPairedDevices } from "../../app/core/commands";
import type { PairedDevice } from "../../app/core/records";
import { failureText } from "../../app/errorMessage";
import { useLatestCall } from "../../app/useLatestCall";

/**
 * The devices screen's own list of paired monitors: null until the first answer, so that no
 * empty list is shown before one is known. A failed load keeps the list as it was and says
 * why; of overlapping loads only the newest answer counts.
 */
export function usePairedDevices() {
  const [devices, setDevices] = useState<PairedDevice[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const call = useLatestCall();

  const load = useCallback(async () => {
    setError(null);
    await call(listOmronPairedDevices, {
      done: setDevices,
      failed: (failure) => setError(failureText(failure)),
    });
  }, [call]);

  useEffect(() => {
    void load();
  }, [load]);

  return { devices, error, load };
}
