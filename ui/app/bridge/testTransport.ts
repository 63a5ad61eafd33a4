import type { Transport } from "./transport";

type Handler = (args: Record<string, unknown>) => unknown;

export interface TestTransport {
  transport: Transport;
  /** Every call made so far, in order. */
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  /** Answers a command; a handler that throws a string rejects the call with that text. */
  on(cmd: string, handler: Handler): void;
}

/** A transport for unit tests: commands answer from handlers; an unhandled one rejects like the core would. */
export function createTestTransport(handlers: Record<string, Handler> = {}): TestTransport {
  const table = new Map(Object.entries(handlers));
  const calls: TestTransport["calls"] = [];
  return {
    calls,
    on: (cmd, handler) => void table.set(cmd, handler),
    transport: async (cmd, args) => {
      calls.push({ cmd, args });
      const handler = table.get(cmd);
      if (!handler) throw `Unknown command: ${cmd}`;
      return handler(args);
    },
  };
}
