import { failureText } from "../errorMessage";
import type { Transport } from "./transport";

type Answer = { ok: true; value: unknown } | { ok: false; error: string };

/** The token the dev server put into the page's address, "#token={token}". */
export function devServerToken(hash: string): string | undefined {
  const token = new URLSearchParams(hash.replace(/^#/, "")).get("token");
  return token ? token : undefined;
}

/** The loopback dev server, for running the page in an ordinary browser. */
export function devServerTransport(token: string, fetcher: typeof fetch = fetch): Transport {
  return async (cmd, args) => {
    let response: Response;
    try {
      response = await fetcher("/invoke", {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ cmd, args }),
      });
    } catch (failure) {
      throw `Dev server unreachable: ${failureText(failure)}`;
    }
    const body = await response.text();
    let answer: Answer;
    try {
      answer = JSON.parse(body) as Answer;
    } catch {
      throw `Dev server answered ${response.status}: ${body}`;
    }
    if (answer.ok) return answer.value;
    throw answer.error;
  };
}
