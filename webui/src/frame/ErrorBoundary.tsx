// Shows a recovery card in place of children that failed to render, and
// reports the failure. A new reset key shows the children again.
import { Component, type ErrorInfo, type ReactNode } from "react";

import { reportJsError } from "../services/commands";
import { pageLeaving } from "../services/pageLeaving";

const CONTEXT_LIMIT = 4000;

interface Props {
  resetKey?: unknown;
  children?: ReactNode;
}

interface State {
  failed: boolean;
  failedKey: unknown;
}

function messageOf(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  if (typeof message === "string" && message !== "") return message;
  const text = error == null ? "" : String(error);
  return text || "react render error";
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false, failedKey: undefined };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (state.failed && props.resetKey !== state.failedKey) return { failed: false, failedKey: props.resetKey };
    if (!state.failed && state.failedKey !== props.resetKey) return { failedKey: props.resetKey };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    // A page's code whose loading the page's leaving cancelled.
    if (pageLeaving()) return;
    console.error("[ErrorBoundary] Caught render error:", error);
    const stack = info.componentStack ?? "";
    if (stack) console.error("[ErrorBoundary] Component stack:", stack);
    try {
      reportJsError(messageOf(error), "react", stack ? stack.slice(0, CONTEXT_LIMIT) : undefined).catch(() => {});
    } catch {
      // A failing report changes nothing.
    }
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="error-boundary" role="alert">
        <h2 className="error-boundary__title">Something went wrong</h2>
        <p className="error-boundary__text">This page hit an unexpected error. Try switching tabs, or reload to recover.</p>
        <button type="button" className="styled-button" onClick={() => window.location.reload()}>
          Reload
        </button>
      </div>
    );
  }
}
