import { useCallback, useEffect, useRef } from "react";

export interface CallHandlers<T> {
  done: (value: T) => void;
  /** Without it, a failure that still counts rejects the call's promise. */
  failed?: (failure: unknown) => void;
}

/**
 * Runs commands for a component and drops the answers that come too late: all of them once the component is
 * gone, and an earlier call's once a later call through the same hook has started. The call's promise settles
 * when the answer was handed on (true) or dropped (false).
 */
export function useLatestCall() {
  const calls = useRef({ latest: 0, mounted: true });

  useEffect(() => {
    const state = calls.current;
    state.mounted = true;
    return () => {
      state.mounted = false;
    };
  }, []);

  return useCallback(async <T>(command: () => Promise<T>, { done, failed }: CallHandlers<T>): Promise<boolean> => {
    const state = calls.current;
    const call = ++state.latest;
    const counts = () => state.mounted && call === state.latest;
    let value: T;
    try {
      value = await command();
    } catch (failure) {
      if (!counts()) return false;
      if (!failed) throw failure;
      failed(failure);
      return true;
    }
    if (!counts()) return false;
    done(value);
    return true;
  }, []);
}
