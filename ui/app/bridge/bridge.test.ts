import { afterEach, describe, expect, it, vi } from "vitest";
import { getPersonReadings, openUrl, updatePersonProfile } from "../core/commands";
import { devServerToken, devServerTransport } from "./devServerTransport";
import { invoke, setTransport } from "./invoke";
import { createTestTransport } from "./testTransport";
import { webkitTransport } from "./webkitTransport";

afterEach(() => vi.restoreAllMocks());

describe("invoke", () => {
  it("sends the wrappers' argument keys and an empty object when there are none", async () => {
    const double = createTestTransport({
      get_person_readings: () => [],
      ensure_app_db: () => null,
      update_person_profile: () => null,
    });
    setTransport(double.transport);
    await getPersonReadings(4, 30, 200);
    await invoke("ensure_app_db");
    await updatePersonProfile({
      personId: 4,
      name: "Ann",
      firstName: null,
      lastName: null,
      birthdate: null,
      sex: "other",
      weightKg: null,
      heightCm: null,
      notes: null,
    });
    expect(double.calls).toEqual([
      { cmd: "get_person_readings", args: { personId: 4, days: 30, limit: 200 } },
      { cmd: "ensure_app_db", args: {} },
      {
        cmd: "update_person_profile",
        args: {
          personId: 4,
          name: "Ann",
          firstName: null,
          lastName: null,
          birthdate: null,
          sex: "other",
          weightKg: null,
          heightCm: null,
          notes: null,
        },
      },
    ]);
  });
});

describe("webkitTransport", () => {
  it.each([
    ["a string", "DB_NOT_FOUND"],
    ["an Error", new Error("DB_NOT_FOUND")],
  ])("rejects with the text when the shell rejects with %s", async (_case, rejection) => {
    const postMessage = vi.fn().mockRejectedValue(rejection);
    await expect(webkitTransport({ postMessage })("get_home_cards", {})).rejects.toBe("DB_NOT_FOUND");
    expect(postMessage).toHaveBeenCalledWith({ cmd: "get_home_cards", args: {} });
  });

  it("resolves with the command's result", async () => {
    const transport = webkitTransport({ postMessage: async () => '[{"person_id":1,"person_name":"Ann"}]' });
    const cards = (await transport("get_home_cards", {})) as [object];
    expect(cards).toEqual([{ person_id: 1, person_name: "Ann" }]);
    expect(Object.keys(cards[0])).toEqual(["person_id", "person_name"]);
  });
});

describe("devServerTransport", () => {
  const answering = (status: number, body: string) =>
    vi.fn<typeof fetch>().mockResolvedValue(new Response(body, { status }));

  it("posts the call with the bearer token and unwraps the value", async () => {
    const fetcher = answering(200, JSON.stringify({ ok: true, value: { success: true, message: "Database ready." } }));
    await expect(devServerTransport("t0k", fetcher)("ensure_app_db", {})).resolves.toEqual({
      success: true,
      message: "Database ready.",
    });
    const [url, init] = fetcher.mock.calls[0]!;
    expect(url).toBe("/invoke");
    expect(init?.method).toBe("POST");
    expect(new Headers(init?.headers).get("Authorization")).toBe("Bearer t0k");
    expect(JSON.parse(String(init?.body))).toEqual({ cmd: "ensure_app_db", args: {} });
  });

  it.each([
    [
      "the core's error, byte for byte",
      answering(200, JSON.stringify({ ok: false, error: "DEVICE_NOT_FOUND: no ad" })),
      "DEVICE_NOT_FOUND: no ad",
    ],
    ["a refusal that is not JSON", answering(401, "Unauthorized"), "Dev server answered 401: Unauthorized"],
    [
      "a network failure",
      vi.fn<typeof fetch>().mockRejectedValue(new TypeError("Failed to fetch")),
      "Dev server unreachable: Failed to fetch",
    ],
  ])("rejects with %s", async (_case, fetcher, expected) => {
    await expect(devServerTransport("t", fetcher)("get_home_cards", {})).rejects.toBe(expected);
  });

  it("carries opening a URL to the core like any other call", async () => {
    const refusal = "Opening addresses is not available in the dev server.";
    const fetcher = answering(200, JSON.stringify({ ok: false, error: refusal }));
    setTransport(devServerTransport("t", fetcher));
    await expect(openUrl("https://example.org/help")).rejects.toBe(refusal);
    expect(JSON.parse(String(fetcher.mock.calls[0]![1]?.body))).toEqual({
      cmd: "open_url",
      args: { url: "https://example.org/help" },
    });
  });

  it.each([
    ["#token=abc123", "abc123"],
    ["#other=1&token=xyz", "xyz"],
    ["#token=", undefined],
    ["", undefined],
  ])("reads the token from %j", (hash, expected) => {
    expect(devServerToken(hash)).toBe(expected);
  });
});
