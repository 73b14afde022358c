// One page at a time may veto navigation away from it (the settings page
// while it has unsaved changes).
export type LeaveGuard = () => boolean | Promise<boolean>;

let registered: LeaveGuard | null = null;

// A later guard replaces an earlier one; releasing a guard that has been
// replaced leaves the newer one in place.
export function registerLeaveGuard(guard: LeaveGuard): () => void {
  registered = guard;
  return () => {
    if (registered === guard) registered = null;
  };
}

// A guard that fails lets the navigation go ahead.
export async function canLeave(): Promise<boolean> {
  const guard = registered;
  if (!guard) return true;
  try {
    return Boolean(await guard());
  } catch {
    return true;
  }
}
