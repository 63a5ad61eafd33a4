import { failureText } from "../errorMessage";
import type { Transport } from "./transport";

interface ReplyingHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { moravelle?: ReplyingHandler } };
  }
}

/** The desktop shell's message handler, when the page runs inside the application window. */
export function shellHandler(): ReplyingHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.moravelle;
}

export function webkitTransport(handler: ReplyingHandler): Transport {
  return async (cmd, args) => {
    try {
      return await handler.postMessage({ cmd, args });
    } catch (failure) {
      // The shell rejects with the text itself or with an Error carrying it; pass on the text only.
      throw failureText(failure);
    }
  };
}
