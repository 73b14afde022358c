// Copies a text inside the click that asks for it and says so for 1.5 s:
// `copied` is true from a successful write until then. A refused write
// changes nothing.
//
//   const [copied, copy] = useCopied();
//   <button onClick={() => copy(id)}>{copied ? "Copied!" : id}</button>
import { useCallback, useEffect, useRef, useState } from "react";

import { copyText } from "./copyText";

export const COPIED_MS = 1500;

export function useCopied(): [boolean, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const copy = useCallback((text: string) => {
    copyText(text).then(
      () => {
        setCopied(true);
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  }, []);
  return [copied, copy];
}
