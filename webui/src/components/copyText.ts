// Puts a text on the system clipboard. Call it inside the click that asks
// for it: the engine refuses clipboard writes outside a user gesture, so
// the write starts before the handler returns. Where the clipboard API is
// missing or refuses, a selected hidden text area is copied instead.
function copyBySelection(text: string): boolean {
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
