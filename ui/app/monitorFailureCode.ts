/**
 * The code the core records for a failed monitor exchange whose text names none, read from the
 * text the same way the core reads it when it stores the failure; null where the core would
 * record UNKNOWN_ERROR. The page needs it at once, before any reload brings the stored code.
 */
export function monitorFailureCode(text: string): string | null {
  const lower = text.toLowerCase();
  const has = (word: string) => lower.includes(word);
  // In this order: "offline" counts as "off", and a connect time-out holds both "connect" and "timeout".
  // A monitor refuses an unencrypted link once it has dropped the bond (paired with a phone since).
  if (has("insufficient authentication") || has("insufficient encryption")) return "BOND_FORGOTTEN";
  if (has("bluetooth") && (has("off") || has("disabled") || has("powered"))) return "BLE_POWERED_OFF";
  if (has("not found") || has("in range")) return "DEVICE_NOT_FOUND";
  if (has("connect") && has("timeout")) return "CONNECT_TIMEOUT";
  if (has("timeout")) return "READ_TIMEOUT";
  return null;
}
