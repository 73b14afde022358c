// "copy" beside a value: writes the text (or what the function yields at
// the click) to the clipboard, with the hidden-text-area fallback where
// the clipboard refuses; reads "copied" for 900 ms after success. The
// click never reaches the row beneath.
import { useEffect, useRef, useState, type MouseEvent } from "react";

import { copyText } from "../components/copyText";

export const COPIED_MS = 900;

export function CopyButton({ value, title = "copy" }: { value: string | (() => string); title?: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const click = (event: MouseEvent) => {
    event.stopPropagation();
    const text = typeof value === "function" ? value() : value;
    copyText(text).then(
      () => {
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      (error: unknown) => console.warn("[CopyButton] copy failed:", error),
    );
  };
  return (
    <button type="button" className="dc-copy" title={title} onClick={click}>
      {copied ? "copied" : "copy"}
    </button>
  );
}
