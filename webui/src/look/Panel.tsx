import type { ReactNode } from "react";

interface PanelProps {
  title?: ReactNode;
  // Controls on the header's right, beside the title.
  actions?: ReactNode;
  className?: string;
  contentClassName?: string;
  children?: ReactNode;
}

// The dark panel every page is built from: a header with an upper-case
// title and the short accent bar, over a padded content column.
export function Panel({ title, actions, className, contentClassName, children }: PanelProps) {
  const hasHeader = title !== undefined || actions !== undefined;
  return (
    <section className={join("panel", className)}>
      {hasHeader && (
        <header className="panel__header">
          {title !== undefined && <h2 className="panel__title">{title}</h2>}
          {actions}
        </header>
      )}
      <div className={join("panel__content", contentClassName)}>{children}</div>
    </section>
  );
}

export function Column({ className, children }: { className?: string; children?: ReactNode }) {
  return <div className={join("column", className)}>{children}</div>;
}

export function join(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(" ");
}
