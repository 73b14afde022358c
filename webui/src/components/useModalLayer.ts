import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";

import {
  closeLayer,
  isTopLayer,
  openLayer,
  pageHasKeyboard,
  watchLayers,
  type LayerKind,
} from "../services/notices/modalCounter";

export { pageHasKeyboard } from "../services/notices/modalCounter";

// Whether the layer is the innermost open one, asked when a key arrives.
export type LayerCheck = () => boolean;

// A layer opens while `open` holds and closes on closing or removal; the
// answer tells the layer's own key handlers whether the key is theirs.
export function useModalLayer(open: boolean, kind: LayerKind = "modal"): LayerCheck {
  const id = useRef<number | null>(null);
  useEffect(() => {
    if (!open) return;
    const layer = openLayer(kind);
    id.current = layer;
    return () => {
      closeLayer(layer);
      if (id.current === layer) id.current = null;
    };
  }, [open, kind]);
  return useCallback(() => id.current !== null && isTopLayer(id.current), []);
}

// Whether no layer is open, kept current as layers open and close.
export function useNoLayerOpen(): boolean {
  return useSyncExternalStore(watchLayers, pageHasKeyboard, pageHasKeyboard);
}
