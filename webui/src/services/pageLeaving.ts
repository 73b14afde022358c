// Whether the page is being left: a reload (the developer console switched
// on or off, Reload after an error) or the window closing. Leaving cancels
// what the page was still loading, so a page's code still on its way fails
// to import; those failures are the leaving's, not faults, and nothing is
// reported of them. WebKit stops the old page's loads as soon as the new
// load starts, after `beforeunload` and before `pagehide`, so both count. A
// page still here a while after `beforeunload` (a leaving that did not
// happen), or brought back from the back-forward cache, is staying.
export const STILL_HERE_MS = 5000;

let leaving = false;

export function watchPageLeaving(target: Window = window): void {
  let stay: ReturnType<typeof setTimeout> | null = null;
  const leave = () => {
    leaving = true;
    if (stay !== null) clearTimeout(stay);
    stay = setTimeout(() => {
      leaving = false;
    }, STILL_HERE_MS);
  };
  target.addEventListener("beforeunload", leave);
  target.addEventListener("pagehide", leave);
  target.addEventListener("pageshow", () => {
    leaving = false;
  });
}

export const pageLeaving = (): boolean => leaving;
