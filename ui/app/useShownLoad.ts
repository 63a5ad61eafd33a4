import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { failureText } from "./errorMessage";
import { useLatestCall } from "./useLatestCall";

/**
 * What `fetch` answers for `shown` (what the screen shows now: a person, a range, a week), loaded again
 * whenever `shown` changes and whenever `load` is called. A load asked for by an action that began before
 * `shown` changed (a sync) is for what is shown now, never for what was shown then; a late answer to an
 * older request is dropped. `loading` is true while nothing or something else is shown: a reload of what is
 * shown keeps it on screen until the new answer replaces it, so that the screen keeps its scroll position and
 * focus.
 */
export function useShownLoad<Shown, Value>(shown: Shown, fetch: (shown: Shown) => Promise<Value>, initial: Value) {
  const [value, setValue] = useState(initial);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const call = useLatestCall();
  const latest = useRef({ shown, fetch });
  // The `shown` whose answer `value` holds, by its contents; null before the first answer.
  const answered = useRef<string | null>(null);
  useLayoutEffect(() => {
    latest.current = { shown, fetch };
  });

  const load = useCallback(async () => {
    const { shown: request, fetch: ask } = latest.current;
    const requestKey = JSON.stringify(request);
    if (answered.current !== requestKey) setLoading(true);
    setError(null);
    await call(() => ask(request), {
      done: (next) => {
        answered.current = requestKey;
        setValue(next);
        setLoading(false);
      },
      failed: (failure) => {
        answered.current = null;
        setError(failureText(failure));
        setLoading(false);
      },
    });
  }, [call]);

  // `shown` is compared by its contents: a new object with the same members loads nothing.
  const shownKey = JSON.stringify(shown);
  useEffect(() => {
    void load();
  }, [load, shownKey]);

  return { value, loading, error, load };
}
