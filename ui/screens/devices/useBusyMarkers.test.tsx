import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useBusyMarkers } from "./useBusyMarkers";

function pending() {
  let finish!: () => void;
  const promise = new Promise<void>((resolve) => (finish = resolve));
  return { promise, finish };
}

describe("useBusyMarkers", () => {
  it("runs one action per monitor and keeps each monitor's marker until its own call ends", async () => {
    const { result } = renderHook(() => useBusyMarkers());
    const first = pending();
    const second = pending();
    const refused = vi.fn(() => Promise.resolve());
    let runs: Promise<void>[] = [];
    act(() => {
      runs = [
        result.current.run("syncing", "m1", () => first.promise),
        result.current.run("clock", "m2", () => second.promise),
        // A second click on m1 before the first call has ended, and another action on it.
        result.current.run("syncing", "m1", refused),
        result.current.run("pairing", "m1", refused),
      ];
    });
    expect(refused).not.toHaveBeenCalled();
    expect(result.current.busyWith("m1")).toBe("syncing");
    expect(result.current.busyWith("m2")).toBe("clock");
    expect(result.current.busyWith("m3")).toBeNull();

    // The first sync ending must not clear the other monitor's marker.
    await act(async () => {
      first.finish();
      await runs[0];
    });
    expect(result.current.busyWith("m1")).toBeNull();
    expect(result.current.anyBusy("syncing")).toBe(false);
    expect(result.current.anyBusy("clock")).toBe(true);

    await act(async () => {
      second.finish();
      await Promise.all(runs);
    });
    expect(result.current.anyBusy("clock")).toBe(false);
    // Free again: the next action on m1 runs.
    await act(() => result.current.run("pairing", "m1", refused));
    expect(refused).toHaveBeenCalledTimes(1);
  });

  it("clears the marker when the call fails and passes the failure on", async () => {
    const { result } = renderHook(() => useBusyMarkers());
    let run!: Promise<unknown>;
    act(() => {
      run = result.current.run("pairing", "m1", () => Promise.reject("DEVICE_NOT_FOUND"));
    });
    await act(async () => {
      await expect(run).rejects.toBe("DEVICE_NOT_FOUND");
    });
    expect(result.current.busyWith("m1")).toBeNull();
  });
});
