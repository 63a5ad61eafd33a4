// Scenario and reading fixtures shared by the browser tests.

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

/** A monitor's wall-clock time for a moment; the browser runs in UTC, so this is also the page's local time. */
export function wallClock(date) {
  return date.toISOString().slice(0, 19);
}

/** Readings at fixed ages before `now`, newest first, with their expected categories. */
export function readingsBefore(now) {
  const at = (ms) => wallClock(new Date(now.getTime() - ms));
  return [
    { taken_at: at(2 * HOUR), systolic: 150, diastolic: 85, pulse: 70, category: "Stage 2", high: true },
    { taken_at: at(DAY + HOUR), systolic: 139, diastolic: 89, pulse: 66, category: "Stage 1", high: false },
    { taken_at: at(3 * DAY), systolic: 118, diastolic: 76, pulse: 62, category: "Normal", high: false },
    { taken_at: at(12 * DAY), systolic: 125, diastolic: 79, pulse: 64, category: "Elevated", high: false },
    { taken_at: at(20 * DAY), systolic: 182, diastolic: 95, pulse: 80, category: "Crisis", high: true },
  ];
}

export const monitorId = "sim-bp-1";

/** `count` readings `everyMs` apart, the newest two hours before `now`, newest first, varied around 130/82. */
export function readingSeries(now, count, everyMs) {
  return Array.from({ length: count }, (_, i) => ({
    taken_at: wallClock(new Date(now.getTime() - 2 * HOUR - i * everyMs)),
    systolic: 112 + ((i * 7) % 45),
    diastolic: 72 + ((i * 5) % 22),
    pulse: 58 + ((i * 3) % 25),
  }));
}

/** One virtual monitor in pairing mode holding `readings` in its first user area and `user2` in its second. */
export function monitorScenario(readings, user2 = []) {
  return {
    monitors: [
      {
        ble_id: monitorId,
        name: "BP7250",
        rssi: -52,
        advertising: true,
        pairing_mode: true,
        user1: readings.map(({ taken_at, systolic, diastolic, pulse }) => ({ taken_at, systolic, diastolic, pulse })),
        user2,
      },
    ],
  };
}

/** Pairs the monitor, creates a person, binds the monitor to them and syncs; returns the person id. */
export async function personWithSyncedMonitor(server, name) {
  await server.invoke("ensure_app_db");
  await server.invoke("pair_omron_device", { bleId: monitorId, deviceIdentifier: "BP7250", model: "BP7255" });
  await server.invoke("create_profile", { name });
  const cards = await server.invoke("get_home_cards");
  const personId = cards.find((card) => card.person_name === name).person_id;
  await server.invoke("bind_omron_device_to_person", { bleId: monitorId, personId });
  const result = await server.invoke("sync_omron_person_device", { personId });
  if (!result.success) throw new Error(`sync failed: ${result.message}`);
  return personId;
}
