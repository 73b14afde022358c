// The entity explorer's pure rules: class order, field groups, the inputs
// read as numbers and what picking a schema hit does.
import type { EntityRef, InspectedField, SchemaHit } from "../../services/types/console";

export const REFRESH_MS = 1000;
export const MIN_SEARCH = 2;

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export interface ClassGroup {
  name: string;
  addrs: string[];
}

// Class → instance addresses in the order received, the classes sorted as
// people read them ("C_Team2" before "C_Team10", case and accents aside).
export function groupEntities(entities: readonly EntityRef[], filter: string): ClassGroup[] {
  const groups = new Map<string, string[]>();
  for (const entity of entities) {
    const name = String(entity.class);
    const addrs = groups.get(name) ?? [];
    addrs.push(String(entity.addr));
    groups.set(name, addrs);
  }
  const wanted = filter.trim().toLowerCase();
  return [...groups.entries()]
    .filter(([name]) => !wanted || name.toLowerCase().includes(wanted))
    .sort(([a], [b]) => collator.compare(a, b))
    .map(([name, addrs]) => ({ name, addrs }));
}

// A typed number field: anything that is no number is 0.
export function numberField(text: string): number {
  const n = Number(text.trim());
  return Number.isFinite(n) && text.trim() !== "" ? Math.max(0, Math.trunc(n)) : 0;
}

export interface FieldGroup {
  owner: string;
  own: boolean;
  fields: InspectedField[];
}

// Fields by declaring class in order of first appearance, the inspected
// class's own group first.
export function groupFields(fields: readonly InspectedField[], ownClass: string, filter: string): FieldGroup[] {
  const wanted = filter.trim().toLowerCase();
  const groups = new Map<string, InspectedField[]>();
  for (const field of fields) {
    if (wanted && !String(field.name).toLowerCase().includes(wanted)) continue;
    const owner = field.declared_in || ownClass;
    const list = groups.get(owner) ?? [];
    list.push(field);
    groups.set(owner, list);
  }
  const all = [...groups.entries()].map(([owner, list]) => ({ owner, own: owner === ownClass, fields: list }));
  return [...all.filter((g) => g.own), ...all.filter((g) => !g.own)];
}

export type HitPick =
  | { kind: "select"; cls: string; addr: string; fieldFilter?: string }
  | { kind: "filter"; classFilter: string; fieldFilter?: string };

// Where a schema hit leads: the class's first live instance, else the
// class list filtered down to it.
export function pickHit(hit: SchemaHit, entities: readonly EntityRef[]): HitPick {
  const live = entities.find((entity) => entity.class === hit.class);
  const fieldFilter = hit.kind === "field" ? hit.field ?? "" : undefined;
  if (live) return { kind: "select", cls: hit.class, addr: String(live.addr), fieldFilter };
  if (hit.kind === "class") return { kind: "filter", classFilter: hit.class };
  const short = hit.class.replace(/^C_?/, "").slice(0, 18);
  return { kind: "filter", classFilter: short, fieldFilter };
}

export const liveCount = (entities: readonly EntityRef[], cls: string) => entities.filter((e) => e.class === cls).length;
