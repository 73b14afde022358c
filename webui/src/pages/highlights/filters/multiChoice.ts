// The multi-choice sections of the filter panel over one nullable list:
// null means every option, an empty list none. The all-option is ticked
// for null and half-ticked while the list holds something.
export type AllState = "all" | "some" | "none";

export function allState<T>(list: readonly T[] | null): AllState {
  if (list === null) return "all";
  return list.length > 0 ? "some" : "none";
}

// Ticking the all-option lifts the restriction, unticking it empties the list.
export const toggleAll = <T>(list: readonly T[] | null): T[] | null => (list === null ? [] : null);

export const optionTicked = <T>(list: readonly T[] | null, value: T): boolean => list === null || list.includes(value);

// Starts from every option when the list is null, and gives null again once
// every option is ticked.
export function toggleOption<T>(list: readonly T[] | null, value: T, options: readonly T[]): T[] | null {
  const start = list ?? options;
  const next = start.includes(value) ? start.filter((entry) => entry !== value) : [...start, value];
  return options.every((option) => next.includes(option)) ? null : next;
}
