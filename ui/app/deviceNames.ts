export interface ModelEntry {
  displayName: string;
  modelCode: string;
  aliases: readonly string[];
}

/** The Omron monitor families the page knows, in lookup order. */
export const modelCatalogue: readonly ModelEntry[] = [
  { displayName: "Omron Gold Wrist", modelCode: "BP4350", aliases: ["BP4350", "HEM-6232T-Z"] },
  { displayName: "Omron Silver", modelCode: "BP5255", aliases: ["BP5250", "BP5255", "HEM-7151T-Z", "HEM-716BT2-ZAZ"] },
  { displayName: "Omron Evolv", modelCode: "BP7000", aliases: ["BP7000", "HEM-7600T", "HEM-7600T-Z"] },
  { displayName: "Omron Bronze", modelCode: "BP5150", aliases: ["BP5150", "HEM-7142T2-Z", "HEM-7142T2-ZAZ"] },
  { displayName: "Omron 3 Series", modelCode: "BP7150", aliases: ["BP7150"] },
  { displayName: "Omron 5 Series", modelCode: "BP7255", aliases: ["BP7250", "BP7255", "HEM-7150T-Z", "HEM-716CT2-Z"] },
  { displayName: "Omron 7 Series", modelCode: "BP7360", aliases: ["BP7350", "BP7360", "HEM-7340T-Z", "HEM-7376T1-Z"] },
  { displayName: "Omron 7 Series Wrist", modelCode: "BP6350", aliases: ["BP6350", "HEM-6231T-Z"] },
  {
    displayName: "Omron 10 Series",
    modelCode: "BP7465",
    aliases: ["BP7450", "BP7465", "HEM-7342T-Z", "HEM-7381T1-AZ"],
  },
  { displayName: "Omron Gold", modelCode: "BP5360", aliases: ["BP5350", "BP5360", "HEM-7341T-Z", "HEM-7377T1-ZAZ"] },
  {
    displayName: "Omron Platinum",
    modelCode: "BP5465",
    aliases: ["BP5450", "BP5465", "HEM-7343T-Z", "HEM-7382T1-AZAZ"],
  },
  { displayName: "Omron Complete", modelCode: "BP7900", aliases: ["BP7900", "HEM-7530T-Z"] },
  {
    displayName: "Omron HeartGuide",
    modelCode: "BP8000",
    aliases: ["BP8000", "BP8000-L", "BP8000-M", "HEM-6411T-ZL", "HEM-6410T-ZM"],
  },
  {
    displayName: "Omron Telehealth",
    modelCode: "BP9310T",
    aliases: ["BP9300T", "BP9310T", "HEM-7145T2-Z", "HEM-7149T2-Z", "HEM-9200T", "HEM-9210T"],
  },
];

type Text = string | null | undefined;

const modelTokenPattern = /[A-Z]{2,4}\d{3,5}[A-Z]?/gi;
const bareModelCodePattern = /^[A-Z]{2,4}-?\d{3,5}[A-Z]?$/i;

/** The part of a name before any bracketed suffix such as a serial, trimmed. */
function beforeBracket(text: string): string {
  const cut = text.indexOf("[");
  return (cut < 0 ? text : text.slice(0, cut)).trim();
}

function modelTokens(text: Text): string[] {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return [];
  const kept = beforeBracket(trimmed);
  const tokens: string[] = [];
  for (const match of kept.matchAll(modelTokenPattern)) {
    const token = match[0].toUpperCase();
    if (!tokens.includes(token)) tokens.push(token);
  }
  if (tokens.length === 0 && kept !== "") tokens.push(kept.toUpperCase());
  return tokens;
}

function catalogueEntry(identifier: Text, model: Text, name: Text): ModelEntry | undefined {
  for (const token of [...modelTokens(identifier), ...modelTokens(model), ...modelTokens(name)]) {
    const entry = modelCatalogue.find((candidate) => candidate.aliases.includes(token));
    if (entry) return entry;
  }
  return undefined;
}

function firstNonEmpty(...texts: Text[]): string | undefined {
  for (const text of texts) {
    const trimmed = (text ?? "").trim();
    if (trimmed !== "") return trimmed;
  }
  return undefined;
}

/** The catalogue's model code for a monitor, if it is a known family. */
export function deviceModelCode(identifier?: Text, model?: Text, name?: Text): string | undefined {
  return catalogueEntry(identifier, model, name)?.modelCode;
}

/** The name people see for a monitor. */
export function deviceDisplayName(identifier?: Text, model?: Text, name?: Text): string {
  const entry = catalogueEntry(identifier, model, name);
  if (entry) return entry.displayName;
  const raw = firstNonEmpty(name, identifier, model) ?? "Omron";
  const cut = beforeBracket(raw);
  const shown = cut === "" ? raw : cut;
  return bareModelCodePattern.test(shown) ? "Omron" : shown;
}

/**
 * The name people see for a monitor of the standard profile: the one it gives itself, since the
 * catalogue knows only the maker's families.
 */
export function standardDeviceName(identifier?: Text, model?: Text, name?: Text): string {
  const raw = firstNonEmpty(name, identifier, model);
  if (raw === undefined) return "Blood pressure monitor";
  const cut = beforeBracket(raw);
  return cut === "" ? raw : cut;
}

/** The model text sent when pairing a monitor. */
export function pairingModel(identifier?: Text, model?: Text, name?: Text): string {
  return catalogueEntry(identifier, model, name)?.modelCode ?? firstNonEmpty(model, name, identifier) ?? "Omron";
}
