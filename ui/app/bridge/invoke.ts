import { devServerToken, devServerTransport } from "./devServerTransport";
import type { Transport } from "./transport";
import { shellHandler, webkitTransport } from "./webkitTransport";

function startTransport(): Transport {
  const handler = shellHandler();
  if (handler) return webkitTransport(handler);
  const token = typeof window === "undefined" ? undefined : devServerToken(window.location.hash);
  if (token) return devServerTransport(token);
  return async (cmd) => {
    throw `No command bridge available for ${cmd}`;
  };
}

let transport: Transport = startTransport();

/** Replaces the transport; unit tests install their double here. */
export function setTransport(next: Transport): void {
  transport = next;
}

/** Calls a command of the core; rejects with the core's error text unchanged. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport(cmd, args) as Promise<T>;
}
