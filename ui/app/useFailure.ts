import { useMemo } from "react";
import { errorMessage, failureText } from "./errorMessage";
import { failureNotice, type FailureNotice } from "./failureNotice";
import { usePlatformTexts } from "./platform/usePlatformTexts";
import { toast } from "./toast";

interface Origin {
  /** The failure came from a monitor exchange (scan, pair, sync, clock). */
  fromMonitor?: boolean;
}

/** How failures read on this platform: the advice first, the core's own text as its detail. */
export function useFailure() {
  const { advice } = usePlatformTexts();
  return useMemo(() => {
    const notice = (failure: unknown, { fromMonitor }: Origin = {}): FailureNotice =>
      failureNotice(failureText(failure), { advice, fromMonitor });
    return {
      /** The message for an error text or a stored code. */
      message: (text: string) => errorMessage(text, advice),
      notice,
      /** An error toast for a failed call. */
      toast: (failure: unknown, origin: Origin = {}) => {
        const { message, detail } = notice(failure, origin);
        if (detail) toast.error(message, detail);
        else toast.error(message);
      },
    };
  }, [advice]);
}
