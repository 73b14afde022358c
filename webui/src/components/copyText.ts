// Puts a text on the system clipboard. Call it inside the click that asks
// for it: the engine refuses clipboard writes outside a user gesture, so
// the write starts before the handler returns. Where the clipboard API is
// missing or refuses, a selected hidden text area is copied instead.
export function copyBySelection(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  area.style.pointerEvents = "none";
  document.body.appendChild(area);
  area.select();
  let copied = false;
  try {
    copied = document.execCommand("copy");
  } catch {
    copied = false;
  }
  area.remove();
  return copied;
}

export function copyText(text: string): Promise<void> {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (clipboard && typeof clipboard.writeText === "function") {
    let write: Promise<void>;
    try {
      write = clipboard.writeText(text);
    } catch (error) {
      return copyBySelection(text) ? Promise.resolve() : Promise.reject(error);
    }
    return write.catch((error: unknown) => {
      if (copyBySelection(text)) return;
      throw error;
    });
  }
  return copyBySelection(text) ? Promise.resolve() : Promise.reject(new Error("the clipboard is not available"));
}

export type LaterCopy = "copied" | "nothing" | "refused";

// For a text that a command has yet to answer: the write still has to
// start inside the click, so the clipboard is handed the promise of the
// text. Where the engine refuses that, the text is copied by selection once
// it is known, which the engine may refuse too ("refused"). A text that
// arrives as null copies nothing.
export function copyTextLater(text: Promise<string | null>): Promise<LaterCopy> {
  const bySelection = async (): Promise<LaterCopy> => {
    const known = await text;
    if (known === null) return "nothing";
    return copyBySelection(known) ? "copied" : "refused";
  };
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clipboard || typeof clipboard.write !== "function" || typeof ClipboardItem !== "function") return bySelection();
  let write: Promise<void>;
  try {
    const blob = text.then((known) => {
      if (known === null) throw new Error("nothing to copy");
      return new Blob([known], { type: "text/plain" });
    });
    // The item reads the blob; a write that never starts must not leave
    // its rejection unhandled.
    blob.catch(() => {});
    write = clipboard.write([new ClipboardItem({ "text/plain": blob })]);
  } catch {
    return bySelection();
  }
  return write.then(
    () => "copied" as const,
    () => bySelection(),
  );
}
