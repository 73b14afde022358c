// How often the console's hot components drew, by name: the rule that
// unchanged rows and surfaces are not redrawn is checked against these.
const counts = new Map<string, number>();

export function countRender(name: string): void {
  counts.set(name, (counts.get(name) ?? 0) + 1);
}

export function renderCount(name: string): number {
  return counts.get(name) ?? 0;
}
