// The button of the interface's look. It is a real button only with a
// press handler; without one it is a plain block that takes no focus.
import { forwardRef, type HTMLAttributes, type MouseEventHandler, type ReactNode, type Ref } from "react";

export interface StyledButtonProps extends Omit<HTMLAttributes<HTMLElement>, "onClick"> {
  active?: boolean;
  variant?: string;
  className?: string;
  children?: ReactNode;
  onClick?: MouseEventHandler<HTMLElement>;
  disabled?: boolean;
  type?: "button" | "submit" | "reset";
  [attribute: `data-${string}`]: unknown;
  [attribute: `aria-${string}`]: unknown;
}

export function styledButtonClasses(variant?: string, active = false, className?: string): string {
  return ["styled-button", variant ? `variant-${variant}` : "", active ? "active" : "", className ?? ""]
    .filter(Boolean)
    .join(" ");
}

export const StyledButton = forwardRef<HTMLElement, StyledButtonProps>(function StyledButton(
  { active = false, variant, className, children, onClick, disabled, type = "button", ...rest },
  ref,
) {
  const classes = styledButtonClasses(variant, active, className);
  if (onClick)
    return (
      <button
        {...rest}
        ref={ref as Ref<HTMLButtonElement>}
        type={type}
        className={classes}
        onClick={onClick}
        disabled={disabled}
      >
        {children}
      </button>
    );
  return (
    <div {...rest} ref={ref as Ref<HTMLDivElement>} className={classes} aria-disabled={disabled || undefined}>
      {children}
    </div>
  );
});
