// The tour's state, shared with its own parts: which step shows, and
// whether a step change (with the move to the step's page) is under way.
// A change moves the window to the step's route when it differs from the
// current step's, waits 100 ms for the page, makes the step current and
// waits 20 ms more; any request during a change is dropped.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { TOUR_STEPS, type TourStep } from "./tourSteps";

export const NAVIGATE_WAIT_MS = 100;
export const SETTLE_WAIT_MS = 20;

export interface GuidedTour {
  isOpen: boolean;
  currentStep: TourStep;
  currentStepIndex: number;
  totalSteps: number;
  isFirstStep: boolean;
  isLastStep: boolean;
  isTransitioning: boolean;
  isNavigating: boolean;
  steps: readonly TourStep[];
  handleNext: () => void;
  handlePrev: () => void;
  handleSkip: () => void;
  handleDotClick: (index: number) => void;
  goToStep: (index: number) => void;
}

const GuidedTourContext = createContext<GuidedTour | null>(null);

export function useGuidedTour(): GuidedTour {
  const tour = useContext(GuidedTourContext);
  if (!tour) throw new Error("useGuidedTour must be used within a GuidedTourProvider");
  return tour;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function GuidedTourProvider({ isOpen, onClose, navigate, steps = TOUR_STEPS, children }: {
  isOpen: boolean;
  onClose: () => void;
  navigate: (path: string) => void;
  steps?: readonly TourStep[];
  children: ReactNode;
}) {
  const [index, setIndex] = useState(0);
  const [isTransitioning, setTransitioning] = useState(false);
  const [isNavigating, setNavigating] = useState(false);
  // The guards the handlers read at once, before a render catches up.
  const changing = useRef(false);
  const current = useRef(0);
  // Bumped on every opening and closing: a change begun before belongs to
  // a tour that is gone.
  const session = useRef(0);

  useEffect(() => {
    session.current += 1;
    changing.current = false;
    current.current = 0;
    setIndex(0);
    setTransitioning(false);
    setNavigating(false);
  }, [isOpen]);
  useEffect(
    () => () => {
      session.current += 1;
    },
    [],
  );

  const goToStep = useCallback(
    (target: number) => {
      if (target < 0 || target >= steps.length || changing.current) return;
      const mine = session.current;
      changing.current = true;
      setTransitioning(true);
      void (async () => {
        const route = steps[target].navigateTo;
        if (route && route !== steps[current.current].navigateTo) {
          setNavigating(true);
          navigate(route);
          await wait(NAVIGATE_WAIT_MS);
          if (session.current !== mine) return;
          setNavigating(false);
        }
        current.current = target;
        setIndex(target);
        await wait(SETTLE_WAIT_MS);
        if (session.current !== mine) return;
        changing.current = false;
        setTransitioning(false);
      })();
    },
    [steps, navigate],
  );

  const handleNext = useCallback(() => {
    if (changing.current) return;
    if (current.current >= steps.length - 1) onClose();
    else goToStep(current.current + 1);
  }, [goToStep, onClose, steps.length]);
  const handlePrev = useCallback(() => {
    if (current.current > 0) goToStep(current.current - 1);
  }, [goToStep]);
  const handleSkip = useCallback(() => onClose(), [onClose]);

  const tour = useMemo<GuidedTour>(
    () => ({
      isOpen,
      currentStep: steps[index],
      currentStepIndex: index,
      totalSteps: steps.length,
      isFirstStep: index === 0,
      isLastStep: index === steps.length - 1,
      isTransitioning,
      isNavigating,
      steps,
      handleNext,
      handlePrev,
      handleSkip,
      handleDotClick: goToStep,
      goToStep,
    }),
    [isOpen, steps, index, isTransitioning, isNavigating, handleNext, handlePrev, handleSkip, goToStep],
  );
  return <GuidedTourContext.Provider value={tour}>{children}</GuidedTourContext.Provider>;
}
