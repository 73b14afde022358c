import { useEffect, useRef, type RefObject } from "react";

// While `open`, a mouse press outside every one of `inside` calls
// `onOutside`: how a floating menu closes when the user presses elsewhere.
export function usePressOutside(
  open: boolean,
  inside: ReadonlyArray<RefObject<HTMLElement | null>>,
  onOutside: () => void,
): void {
  const latest = useRef(inside);
  latest.current = inside;
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (latest.current.some((ref) => ref.current?.contains(target))) return;
      onOutside();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, onOutside]);
}
