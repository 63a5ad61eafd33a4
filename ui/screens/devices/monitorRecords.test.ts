// @vitest-environment node
import { describe, expect, it } from "vitest";
import { setTransport } from "../../app/bridge/invoke";
import { createTestTransport } from "../../app/bridge/testTransport";
import type { MonitorProtocol, PairedDevice, ScannedDevice } from "../../app/core/records";
import { neverSynced } from "../../app/core/testRecords";
import { pairAgain, pairedModelCode, pairedName, pairScanned, scannedName } from "./monitorRecords";

const scanned = (protocol: MonitorProtocol, name: string): ScannedDevice => ({
  ble_id: "m1",
  name,
  device_identifier: name,
  rssi: -60,
  is_paired: false,
  protocol,
});

const paired = (protocol: MonitorProtocol, model: string): PairedDevice => ({
  ble_id: "m1",
  device_identifier: "HEM-7150T-Z",
  model,
  bound_person_id: null,
  bound_person_name: null,
  is_disabled: false,
  last_seen_at: null,
  protocol,
  ...neverSynced,
});

/** The arguments `pair` sent to the core. */
async function pairArguments(pair: () => Promise<unknown>) {
  const core = createTestTransport({ pair_omron_device: () => ({ success: true }) });
  setTransport(core.transport);
  await pair();
  return core.calls[0]?.args;
}

describe("monitor records by protocol", () => {
  it("names a standard monitor as it names itself, and the maker's by the catalogue", () => {
    expect(scannedName(scanned("standard", "UA-651"))).toBe("UA-651");
    expect(scannedName(scanned("omron", "UA-651"))).toBe("Omron");
    expect(pairedName(paired("standard", "BP7255"))).toBe("HEM-7150T-Z");
    expect(pairedName(paired("omron", "BP7255"))).toBe("Omron 5 Series");
    expect(pairedModelCode(paired("standard", " UA-651 "))).toBe("UA-651");
    expect(pairedModelCode(paired("standard", ""))).toBeUndefined();
  });

  it("leaves a standard monitor's model to the monitor when pairing", async () => {
    expect(await pairArguments(() => pairScanned(scanned("standard", "UA-651")))).toEqual({
      bleId: "m1",
      deviceIdentifier: "UA-651",
    });
    expect(await pairArguments(() => pairScanned(scanned("omron", "BP7250")))).toEqual({
      bleId: "m1",
      deviceIdentifier: "BP7250",
      model: "BP7255",
    });
    expect(await pairArguments(() => pairAgain(paired("standard", "UA-651")))).toMatchObject({ model: "UA-651" });
    expect(await pairArguments(() => pairAgain(paired("standard", "")))).not.toHaveProperty("model");
  });
});
