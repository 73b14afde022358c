// The frame every modal question shares: a backdrop whose own press
// dismisses, and an alert dialog labelled by its title and described by its
// text that counts as a modal layer, takes the focus, keeps Tab inside and
// dismisses on Escape anywhere in the document.
import { useId, useRef, type ReactNode, type RefObject } from "react";

import { trapTab, useEscape, useFocusReturn } from "./focusTrap";
import { useModalLayer } from "./useModalLayer";

interface AlertDialogFrameProps {
  className: string;
  variantClass?: string;
  title: ReactNode;
  text: ReactNode;
  onDismiss: () => void;
  initialFocus: RefObject<HTMLElement | null>;
  children?: ReactNode;
}

export function AlertDialogFrame({
  className,
  variantClass,
  title,
  text,
  onDismiss,
  initialFocus,
  children,
}: AlertDialogFrameProps) {
  const dialog = useRef<HTMLDivElement | null>(null);
  const titleId = useId();
  const textId = useId();
  const isTop = useModalLayer(true);
  useFocusReturn(true, dialog, initialFocus);
  useEscape(true, onDismiss, isTop);
  return (
    <div
      className={`${className}__backdrop`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onDismiss();
      }}
    >
      <div
        ref={dialog}
        className={variantClass ? `${className} ${variantClass}` : className}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={textId}
        onKeyDown={trapTab}
      >
        <h2 id={titleId} className={`${className}__title`}>
          {title}
        </h2>
        <div id={textId} className={`${className}__text`}>
          {text}
        </div>
        {children}
      </div>
    </div>
  );
}
