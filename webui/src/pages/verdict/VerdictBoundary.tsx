// A verdict that fails to render closes itself and shows nothing; keyed by
// the match id, so each verdict starts clean.
import { Component, type ReactNode } from "react";

interface Props {
  onFail: () => void;
  children?: ReactNode;
}

export class VerdictBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    console.error("[verdict] post-match screen failed to render", error);
    this.props.onFail();
  }

  render(): ReactNode {
    return this.state.failed ? null : this.props.children;
  }
}
