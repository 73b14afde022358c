// Which page buttons the page navigator shows for page `current` of
// `pages`: every page up to five, else the first and last, the current
// page with its neighbours (four buttons near either end), and a gap
// wherever pages are left out.
export type PageButton = number | "gap";

export function pageButtons(current: number, pages: number): PageButton[] {
  if (!Number.isFinite(pages) || pages <= 0) return [];
  if (pages <= 5) return Array.from({ length: pages }, (_, i) => i + 1);
  let start = Math.max(2, current - 1);
  let end = Math.min(pages - 1, current + 1);
  if (current <= 3) end = 4;
  if (current >= pages - 2) start = pages - 3;
  const buttons: PageButton[] = [1];
  if (start > 2) buttons.push("gap");
  for (let page = start; page <= end; page += 1) buttons.push(page);
  if (end < pages - 1) buttons.push("gap");
  buttons.push(pages);
  return buttons;
}
