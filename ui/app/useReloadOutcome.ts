import { useEffect } from "react";
import { takeReloadOutcome } from "./reloadOutcome";
import { toast } from "./toast";

/** Shows, once and until closed, what a restore or a reset did before the page started afresh. */
export function useReloadOutcome() {
  useEffect(() => {
    const outcome = takeReloadOutcome();
    if (outcome) toast.lasting(outcome.message, outcome.detail);
  }, []);
}
