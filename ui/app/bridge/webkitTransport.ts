import { failureText } from "../errorMessage";
import type { Transport } from "./transport";

interface ReplyingHandler {
  /** Resolves with the result as JSON text, so records keep their member order. */
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<string>;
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

/** True inside the application window, where the core asks for files with the platform's own dialogs. */
export function hasNativeFileDialogs(): boolean {
  return shellHandler() !== undefined;
}

export function webkitTransport(handler: ReplyingHandler): Transport {
  return async (cmd, args) => {
    let answer: string;
    try {
      answer = await handler.postMessage({ cmd, args });
    } catch (failure) {
      // The shell rejects with the text itself or with an Error carrying it; pass on the text only.
      throw failureText(failure);
    }
    return JSON.parse(answer) as unknown;
  };
}
