/** Carries one command to the core and settles with its JSON result or rejects with its error text. */
export type Transport = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
