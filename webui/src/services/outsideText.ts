// Text from outside the program (the backend, the match-data service, the
// party and board-game services) as a page can show it. Such text arrives
// once and is shown many times: it is made safe where it enters, so that no
// row ever lays out a megabyte of name or a hundred thousand characters
// that draw nothing. Characters that draw nothing or change how the rest is
// drawn are removed (the set the program applies to the names a user gives
// clips and exports; tabs and line breaks read as blanks), white space at
// the ends goes, and the text is cut to what a row can show, with an
// ellipsis.

// A name or a title: a player, a hero, an item, a party, a quest.
export const NAME_MAX_CHARS = 64;
// A line of text: a message or a description.
export const LINE_MAX_CHARS = 200;

const ELLIPSIS = "…";

// Characters that draw nothing or change how the rest is drawn.
export function invisible(c: number): boolean {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true; // C0, DEL, C1
  switch (c) {
    case 0x00ad: // soft hyphen
    case 0x034f: // combining grapheme joiner
    case 0x061c: // Arabic letter mark
    case 0x115f:
    case 0x1160: // Hangul fillers
    case 0x180e: // Mongolian vowel separator
    case 0x2028:
    case 0x2029: // line and paragraph separators
    case 0x3164:
    case 0xffa0: // Hangul fillers
    case 0xfeff: // zero-width no-break space
      return true;
    default:
      break;
  }
  return (
    (c >= 0x200b && c <= 0x200f) || // zero-width space, joiners, direction marks
    (c >= 0x202a && c <= 0x202e) || // embeddings and overrides
    (c >= 0x2060 && c <= 0x206f) || // word joiner, invisible operators, isolates
    (c >= 0xfff9 && c <= 0xfffb) || // interlinear annotation
    (c >= 0xe0000 && c <= 0xe007f) // tags
  );
}

const whiteSpace = /\s/u;

// The text without invisible characters, trimmed, and at most `max`
// characters (code points) long, the last of them an ellipsis when it was
// cut. Only as much of the text is read as the answer needs.
export function boundedText(text: string, max: number = NAME_MAX_CHARS): string {
  const kept: string[] = [];
  let pendingSpace = "";
  let cut = false;
  for (let i = 0; i < text.length; ) {
    const c = text.codePointAt(i)!;
    i += c > 0xffff ? 2 : 1;
    // Tabs and line breaks separate words like a blank; a row has one line.
    const breaking = c >= 0x09 && c <= 0x0d;
    if (invisible(c) && !breaking) continue;
    const char = breaking ? " " : String.fromCodePoint(c);
    if (whiteSpace.test(char)) {
      if (kept.length > 0 && pendingSpace.length < max) pendingSpace += char;
      continue;
    }
    const spaces = [...pendingSpace];
    if (kept.length + spaces.length + 1 > max) {
      cut = true;
      break;
    }
    kept.push(...spaces, char);
    pendingSpace = "";
  }
  if (!cut) return kept.join("");
  kept.length = Math.max(0, max - 1);
  return kept.join("").trimEnd() + ELLIPSIS;
}

// A text value bounded as a name; anything else as it is.
export const boundedName = <T>(value: T): T =>
  (typeof value === "string" ? boundedText(value, NAME_MAX_CHARS) : value) as T;

// Match and account ids that reach an address or the clipboard are digits.
export const digitsOnly = (value: unknown): string | null =>
  typeof value === "string" && /^\d+$/.test(value) ? value : null;
