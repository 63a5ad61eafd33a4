import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useLatestCall } from "./useLatestCall";

/** A command whose answer the test gives when it likes. */
function pending<T>() {
  let answer!: (value: T) => void;
  let refuse!: (failure: unknown) => void;
  const promise = new Promise<T>((resolve, reject) => {
    answer = resolve;
    refuse = reject;
  });
  return { command: () => promise, answer, refuse };
}

describe("useLatestCall", () => {
  it("hands on only the latest call's answer or failure", async () => {
    const { result } = renderHook(() => useLatestCall());
    const [first, second] = [pending<string>(), pending<string>()];
    const done = vi.fn();
    const failed = vi.fn();
    const firstCall = result.current(first.command, { done, failed });
    const secondCall = result.current(second.command, { done, failed });
    second.answer("new");
    first.refuse("old failure");
    expect(await Promise.all([firstCall, secondCall])).toEqual([false, true]);
    expect(done.mock.calls).toEqual([["new"]]);
    expect(failed).not.toHaveBeenCalled();
  });

  it("rejects with a failure that counts when there is no failure handler", async () => {
    const { result } = renderHook(() => useLatestCall());
    await expect(result.current(() => Promise.reject("DB_NOT_FOUND"), { done: vi.fn() })).rejects.toBe("DB_NOT_FOUND");
  });

  it("drops every answer once the component is gone", async () => {
    const { result, unmount } = renderHook(() => useLatestCall());
    const call = pending<string>();
    const done = vi.fn();
    const answered = result.current(call.command, { done });
    unmount();
    call.answer("late");
    expect(await answered).toBe(false);
    expect(done).not.toHaveBeenCalled();
  });
});
