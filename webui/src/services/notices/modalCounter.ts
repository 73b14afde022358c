// The open layers over the page, innermost last: dialogs, prompts and
// overlays. The keyboard belongs to the innermost one: its own keys work,
// and page shortcuts do nothing while any layer is open.
//
// Modal layers are also counted for the stylesheet: while any is open the
// body carries "modal-open", which hides the page's fixed advertising
// layers, so no ad surface shows over a dialog. An overlay (a panel over the
// page that is no dialog) takes the keyboard without hiding them.
export type LayerKind = "modal" | "overlay";

interface Layer {
  id: number;
  kind: LayerKind;
}

const layers: Layer[] = [];
let nextId = 1;
// Whoever waits for the page to have the keyboard again: a card that must
// not open over another layer (it would take that layer's keys).
const watchers = new Set<() => void>();

const MODAL_CLASS = "modal-open";

function changed(): void {
  document.body.classList.toggle(MODAL_CLASS, openModalCount() > 0);
  for (const watcher of [...watchers]) watcher();
}

// Opens a layer and answers its id, for `closeLayer` and `isTopLayer`.
export function openLayer(kind: LayerKind = "modal"): number {
  const id = nextId++;
  layers.push({ id, kind });
  changed();
  return id;
}

// Closing a layer that is not open does nothing.
export function closeLayer(id: number): void {
  const index = layers.findIndex((layer) => layer.id === id);
  if (index < 0) return;
  layers.splice(index, 1);
  changed();
}

export function isTopLayer(id: number): boolean {
  return layers.length > 0 && layers[layers.length - 1].id === id;
}

// True while no layer is open: the keys are the page's.
export function pageHasKeyboard(): boolean {
  return layers.length === 0;
}

// Calls `onChange` whenever a layer opens or closes; answers the unsubscribe.
export function watchLayers(onChange: () => void): () => void {
  watchers.add(onChange);
  return () => watchers.delete(onChange);
}

export function openLayerCount(): number {
  return layers.length;
}

export function openModalCount(): number {
  return layers.filter((layer) => layer.kind === "modal").length;
}
