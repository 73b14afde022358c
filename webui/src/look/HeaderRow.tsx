import type { ReactNode } from "react";

// The top bar under the title bar: left, navigation in the middle, right.
export function HeaderRow({ left, nav, right }: { left?: ReactNode; nav?: ReactNode; right?: ReactNode }) {
  return (
    <div className="header-row">
      <div className="header-row__left">{left}</div>
      <nav className="header-row__nav">{nav}</nav>
      <div className="header-row__right">{right}</div>
    </div>
  );
}

export function ProductLogo({ className = "header-row__logo" }: { className?: string }) {
  return <img className={className} src="/qm-desktop-companion-logo.svg" alt="Quillmarsh desktop companion" />;
}
