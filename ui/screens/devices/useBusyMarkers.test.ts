import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useBusyMarkers } from "./useBusyMarkers";

function pending() {
  let finish!: () => void;
  const promise = new Promise<void>((resolve) => (finish = resolve));
  return { promise, finish };
}

describe("useBusyMarkers", () => {
  it("keeps each monitor's marker until its own call ends", async () => {
    const { result } = renderHook(() => useBusyMarkers());
    const first = pending();
    const second = pending();
    let runs: Promise<void>[] = [];
    act(() => {
      runs = [
        result.current.run("syncing", "m1", () => first.promise),
        result.current.run("syncing", "m2", () => second.promise),
        result.current.run("clock", "m2", () => second.promise),
      ];
    });
    expect(result.current.isBusy("syncing", "m1")).toBe(true);
    expect(result.current.isBusy("syncing", "m2")).toBe(true);
    expect(result.current.isBusy("pairing", "m1")).toBe(false);

    // The first sync ending must not clear the second's marker.
    await act(async () => {
      first.finish();
      await runs[0];
    });
    expect(result.current.isBusy("syncing", "m1")).toBe(false);
    expect(result.current.isBusy("syncing", "m2")).toBe(true);
    expect(result.current.anyBusy("syncing")).toBe(true);

    await act(async () => {
      second.finish();
      await Promise.all(runs);
    });
    expect(result.current.anyBusy("syncing")).toBe(false);
    expect(result.current.anyBusy("clock")).toBe(false);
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
    expect(result.current.isBusy("pairing", "m1")).toBe(false);
  });
});
