import { useMemo } from "react";
import { errorMessage, failureText, type CallFamily } from "./errorMessage";
import { failureNotice, type FailureNotice } from "./failureNotice";
import { usePlatformTexts } from "./platform/usePlatformTexts";
import { toast } from "./toast";

interface Origin {
  /** What the failed call was doing (scan, pair, sync and clock are "monitor"); "store" when not named. */
  family?: CallFamily;
}

/** How failures read on this platform: the advice first, the core's own text as its detail. */
export function useFailure() {
  const { advice } = usePlatformTexts();
  return useMemo(() => {
    const notice = (failure: unknown, { family }: Origin = {}): FailureNotice =>
      failureNotice(failureText(failure), { advice, family });
    return {
      /** The message for an error text or a stored code. */
      message: (text: string, { family }: Origin = {}) => errorMessage(text, { advice, family }),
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
