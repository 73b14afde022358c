// Page-wide error reporting: uncaught errors and unhandled rejections go to
// the program as error reports, console errors and warnings as breadcrumbs;
// none once the page is being left. Nothing here may throw.
import { reportJsBreadcrumb, reportJsError } from "../services/commands";
import { pageLeaving, watchPageLeaving } from "../services/pageLeaving";

const CONTEXT_LIMIT = 4000;
const BREADCRUMB_LIMIT = 2000;
export const BREADCRUMB_WINDOW_MS = 60000;
export const BREADCRUMBS_PER_WINDOW = 60;

const ignore = () => {};

function stackOf(value: unknown): string | undefined {
  const stack = (value as { stack?: unknown } | null)?.stack;
  return typeof stack === "string" && stack !== "" ? stack.slice(0, CONTEXT_LIMIT) : undefined;
}

function send(message: string, module: string, context: string | undefined): void {
  if (pageLeaving()) return;
  try {
    reportJsError(message, module, context).catch(ignore);
  } catch {
    // Reporting must never add a failure of its own.
  }
}

export function reportErrorEvent(event: ErrorEvent): void {
  const module = event.filename ? `${event.filename}:${event.lineno || 0}` : "window.onerror";
  send(event.message || "uncaught error", module, stackOf(event.error));
}

export function reportRejection(reason: unknown): void {
  let message = "";
  try {
    const fromError = (reason as { message?: unknown } | null)?.message;
    message = typeof fromError === "string" && fromError !== "" ? fromError : reason == null ? "" : String(reason);
  } catch {
    message = "";
  }
  send(message || "unhandled rejection", "unhandledrejection", stackOf(reason));
}

export function installErrorReporting(target: Window = window): void {
  watchPageLeaving(target);
  target.addEventListener("error", (event) => reportErrorEvent(event as ErrorEvent));
  target.addEventListener("unhandledrejection", (event) => reportRejection((event as PromiseRejectionEvent).reason));
}

function argumentText(value: unknown): string {
  if (value instanceof Error) return `${value.message} ${value.stack ?? ""}`;
  if (typeof value === "string") return value;
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    try {
      return String(value);
    } catch {
      return "";
    }
  }
}

export function breadcrumbMessage(args: unknown[]): string {
  return args.map(argumentText).join(" ").slice(0, BREADCRUMB_LIMIT);
}

// At most 60 breadcrumbs a minute; the minute starts at load and a call
// more than 60000 ms after it starts a new one.
export function breadcrumbLimiter(now: () => number = Date.now): () => boolean {
  let windowStart = now();
  let count = 0;
  return () => {
    const at = now();
    if (at - windowStart > BREADCRUMB_WINDOW_MS) {
      windowStart = at;
      count = 0;
    }
    if (count >= BREADCRUMBS_PER_WINDOW) return false;
    count += 1;
    return true;
  };
}

export function wrapConsoleForBreadcrumbs(target: Console = console, now: () => number = Date.now): void {
  const allowed = breadcrumbLimiter(now);
  for (const level of ["error", "warn"] as const) {
    const original = target[level].bind(target);
    target[level] = (...args: unknown[]) => {
      original(...args);
      try {
        if (pageLeaving() || !allowed()) return;
        reportJsBreadcrumb(level, breadcrumbMessage(args)).catch(ignore);
      } catch {
        // The console keeps working whatever the bridge does.
      }
    };
  }
}
