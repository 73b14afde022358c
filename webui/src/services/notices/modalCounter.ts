// The open layers over the page, innermost last: dialogs, prompts and
// overlays. The keyboard belongs to the innermost one: its own keys work,
// and page shortcuts do nothing while any layer is open.
//
// Modal layers are also counted for the stylesheet: while any is open the
// body carries "modal-open", which hides the page's fixed advertising
// layers, so no ad surface shows over a dialog. An overlay (a panel over the
// page that is no dialog) takes the keyboard without hiding them.
import { FeedStore } from "../stores/feedStore";

export type LayerKind = "modal" | "overlay";

interface Layer {
  id: number;
  kind: LayerKind;
}

// Whoever watches the layers (a card that must not open over another
// layer, which would take that layer's keys) hears of every opening and
// closing.
const layers = new FeedStore<readonly Layer[]>([]);
let nextId = 1;

const MODAL_CLASS = "modal-open";

function change(next: readonly Layer[]): void {
  document.body.classList.toggle(MODAL_CLASS, next.some((layer) => layer.kind === "modal"));
  layers.set(next);
}

// Opens a layer and answers its id, for `closeLayer` and `isTopLayer`.
export function openLayer(kind: LayerKind = "modal"): number {
  const id = nextId++;
  change([...layers.getSnapshot(), { id, kind }]);
  return id;
}

// Closing a layer that is not open does nothing.
export function closeLayer(id: number): void {
  const open = layers.getSnapshot();
  if (!open.some((layer) => layer.id === id)) return;
  change(open.filter((layer) => layer.id !== id));
}

export function isTopLayer(id: number): boolean {
  const open = layers.getSnapshot();
  return open.length > 0 && open[open.length - 1].id === id;
}

// True while no layer is open: the keys are the page's.
export function pageHasKeyboard(): boolean {
  return layers.getSnapshot().length === 0;
}

// Calls `onChange` whenever a layer opens or closes; answers the unsubscribe.
export function watchLayers(onChange: () => void): () => void {
  return layers.subscribe(onChange);
}

export function openLayerCount(): number {
  return layers.getSnapshot().length;
}

export function openModalCount(): number {
  return layers.getSnapshot().filter((layer) => layer.kind === "modal").length;
}
