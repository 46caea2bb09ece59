// Choice lists of the burn page, derived from the combined configuration document.

export interface Option {
  value: string;
  label: string;
}

export type ProductEntry = Record<string, unknown>;

export interface AppConfigs {
  products: Record<string, ProductEntry>;
  burnFlow: Record<string, unknown>;
  common: Record<string, unknown>;
}

function asObject(v: unknown): Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v)
    ? (v as Record<string, unknown>)
    : {};
}

/** Splits the `get_app_configs` answer into products, burn flows and the rest. */
export function splitAppConfigs(doc: unknown): AppConfigs {
  const { product_configs, burn_flow_config, ...common } = asObject(doc);
  return {
    products: asObject(product_configs) as Record<string, ProductEntry>,
    burnFlow: asObject(burn_flow_config),
    common,
  };
}

const WORD = /[\p{L}\p{N}]+/gu;

/** "serial_usb" -> "Serial+USB", "dfu_fastboot" -> "DFU+Fastboot". */
export function formatOptionLabel(key: string): string {
  return key
    .replace(/_/g, "+")
    .replace(WORD, (w) => {
      const cap = w.charAt(0).toUpperCase() + w.slice(1);
      const lower = w.toLowerCase();
      if (lower === "usb") return "USB";
      if (lower === "dfu") return "DFU";
      return cap;
    });
}

/**
 * A product's key list: a value that is not a list counts as empty; empty and
 * null elements are dropped; the rest are taken as strings.
 */
export function productKeyList(entry: ProductEntry | undefined, member: string): string[] {
  const v = entry?.[member];
  if (!Array.isArray(v)) return [];
  return v.filter((x) => x !== null && x !== undefined && x !== "").map((x) => String(x));
}

export function productOptions(products: Record<string, ProductEntry>): Option[] {
  return Object.keys(products).map((k) => ({ value: k, label: k.toUpperCase() }));
}

export function labelledOptions(keys: readonly string[]): Option[] {
  return keys.map((k) => ({ value: k, label: formatOptionLabel(k) }));
}

export function rawOptions(keys: readonly string[]): Option[] {
  return keys.map((k) => ({ value: k, label: k }));
}

export interface DlModeTable {
  allDlModeOptions: Option[];
  linkDlModes: Record<string, string[]>;
}

/** Every mode of every link type once, in first-seen order, and the modes per link type. */
export function dlModeTable(burnFlow: Record<string, unknown>): DlModeTable {
  const linkDlModes: Record<string, string[]> = {};
  const seen = new Set<string>();
  const all: string[] = [];
  for (const [link, modes] of Object.entries(burnFlow)) {
    const keys = Object.keys(asObject(modes));
    linkDlModes[link] = keys;
    for (const m of keys) {
      if (!seen.has(m)) {
        seen.add(m);
        all.push(m);
      }
    }
  }
  return { allDlModeOptions: labelledOptions(all), linkDlModes };
}

/** The modes offered for a link type, in the order of the full list; TVLK2 gets no dfu mode. */
export function dlModeOptionsFor(
  table: DlModeTable,
  linkType: string,
  productType: string,
): Option[] {
  const allowed = Object.prototype.hasOwnProperty.call(table.linkDlModes, linkType)
    ? table.linkDlModes[linkType]
    : [];
  return table.allDlModeOptions.filter(
    (o) => allowed.includes(o.value) && !(productType === "TVLK2" && o.value.includes("dfu")),
  );
}

/** Union of one member's keys over all products, in first-seen order. */
export function unionOfProductLists(
  products: Record<string, ProductEntry>,
  member: string,
): string[] {
  const out: string[] = [];
  for (const entry of Object.values(products)) {
    for (const k of productKeyList(asObject(entry), member)) {
      if (!out.includes(k)) out.push(k);
    }
  }
  return out;
}

export const BAUDRATE_OPTIONS = [115200, 921600].map((b) => ({ value: b, label: String(b) }));
