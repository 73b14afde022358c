// The unsaved-changes question, asked by the leave guard and by the
// window's close guard. One question is open at a time: asking again
// answers the earlier one with "stay" and keeps the one dialog.
import { useCallback, useEffect, useRef, useState } from "react";

export type LeaveAnswer = "leave" | "stay";

export interface UnsavedPrompt {
  open: boolean;
  ask: () => Promise<LeaveAnswer>;
  // "Save changes": leave only when everything was stored.
  saveAndAnswer: () => Promise<void>;
  discardAndLeave: () => void;
  dismiss: () => void;
}

export function useUnsavedPrompt(save: () => Promise<boolean>, discard: () => void): UnsavedPrompt {
  const [open, setOpen] = useState(false);
  const pending = useRef<((answer: LeaveAnswer) => void) | null>(null);

  const answerWith = useCallback((resolve: ((answer: LeaveAnswer) => void) | null, answer: LeaveAnswer) => {
    if (!resolve || pending.current !== resolve) return;
    pending.current = null;
    setOpen(false);
    resolve(answer);
  }, []);

  const ask = useCallback(
    () =>
      new Promise<LeaveAnswer>((resolve) => {
        const earlier = pending.current;
        pending.current = resolve;
        earlier?.("stay");
        setOpen(true);
      }),
    [],
  );

  // A question left open when the page goes keeps the user where they are.
  useEffect(() => () => pending.current?.("stay"), []);

  const saveAndAnswer = useCallback(async () => {
    const asked = pending.current;
    const saved = await save();
    answerWith(asked, saved ? "leave" : "stay");
  }, [save, answerWith]);

  const discardAndLeave = useCallback(() => {
    discard();
    answerWith(pending.current, "leave");
  }, [discard, answerWith]);

  const dismiss = useCallback(() => answerWith(pending.current, "stay"), [answerWith]);

  return { open, ask, saveAndAnswer, discardAndLeave, dismiss };
}
