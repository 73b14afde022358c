// The first-run tour: eleven steps over the main window, each on its page,
// with the window dimmed but for the element the step explains and a card
// beside it. The frame opens it for a user who has not finished it and
// closes it when the tour calls `onClose`.
//
//   <FirstRunTour isOpen={open} onClose={close} navigate={navigate} />
//
// While open it counts as a modal layer, keeps the focus inside its card
// and answers the keys: Escape skips, ArrowRight, Enter and Space go on,
// ArrowLeft goes back. A press on the dimmed area does nothing, so a stray
// click never loses the tour.
import { ChevronLeft, ChevronRight, Gamepad2, Navigation2, Rocket, Users, Video, Zap, type LucideIcon } from "lucide-react";
import { useEffect, useId, useRef, useSyncExternalStore, type KeyboardEvent as ReactKeyboardEvent } from "react";

import { trapTab } from "../../components/focusTrap";
import { useModalLayer, type LayerCheck } from "../../components/useModalLayer";
import { join } from "../../look";
import { useAccount } from "../../services/account";
import { GuidedTourProvider, useGuidedTour } from "./GuidedTourProvider";
import { cutout, placeCard, type Box } from "./placement";
import { QuickStartSection } from "./QuickStartSection";
import type { TourIcon, TourStep } from "./tourSteps";
import { useTourTarget } from "./useTourTarget";
import "./tour.css";

const ICONS: Record<TourIcon, LucideIcon> = {
  zap: Zap,
  navigation: Navigation2,
  users: Users,
  video: Video,
  gamepad: Gamepad2,
  rocket: Rocket,
};

function subscribeResize(onChange: () => void): () => void {
  window.addEventListener("resize", onChange);
  return () => window.removeEventListener("resize", onChange);
}
const viewportKey = () => `${window.innerWidth}x${window.innerHeight}`;

function useViewport(): { width: number; height: number } {
  const key = useSyncExternalStore(subscribeResize, viewportKey, viewportKey);
  const [width, height] = key.split("x").map(Number);
  return { width, height };
}

function DimLayer({ hole, faint, view }: { hole: Box | null; faint: boolean; view: { width: number; height: number } }) {
  const outer = `M0 0H${view.width}V${view.height}H0Z`;
  const inner = hole ? `M${hole.left} ${hole.top}h${hole.width}v${hole.height}h${-hole.width}Z` : "";
  return (
    <svg
      className={join("tour-dim", faint && "is-faint")}
      width={view.width}
      height={view.height}
      aria-hidden="true"
      data-cutout={hole ? `${hole.left},${hole.top},${hole.width},${hole.height}` : ""}
    >
      <path className="tour-dim__shade" d={outer + inner} fillRule="evenodd" />
      {hole && <rect className="tour-dim__frame" x={hole.left} y={hole.top} width={hole.width} height={hole.height} rx={4} />}
    </svg>
  );
}

// Enter and Space belong to the control that has the focus; on the card
// itself they go on, like the arrow keys.
function isControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("button, input, select, textarea, a[href]") !== null;
}

function useTourKeys(active: boolean, isTop: LayerCheck) {
  const tour = useGuidedTour();
  const latest = useRef(tour);
  latest.current = tour;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      const { isTransitioning, handleSkip, handleNext, handlePrev } = latest.current;
      // A dialog opened over the tour has the keys.
      if (isTransitioning || !isTop()) return;
      if (event.key === "Escape") handleSkip();
      else if (event.key === "ArrowRight") {
        event.preventDefault();
        handleNext();
      } else if ((event.key === "Enter" || event.key === " ") && !isControl(event.target)) {
        event.preventDefault();
        handleNext();
      } else if (event.key === "ArrowLeft") {
        event.preventDefault();
        handlePrev();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [active, isTop]);
}

function WelcomeCard({ step, titleId }: { step: TourStep; titleId: string }) {
  const { handleNext, handleSkip, isTransitioning } = useGuidedTour();
  const content = step.welcomeContent;
  return (
    <>
      <h2 id={titleId} className="tour-welcome__heading">
        Welcome To The
      </h2>
      <img className="tour-welcome__logo" src="/qm-desktop-companion-logo.svg" alt="Quillmarsh Desktop Rarivuzaz" />
      {content && <p className="tour-welcome__tagline">{content.tagline}</p>}
      {content && (
        <div className="tour-welcome__feature">
          <div className="tour-welcome__feature-title">{content.primaryFeature.title}</div>
          <p className="tour-welcome__feature-text">{content.primaryFeature.description}</p>
        </div>
      )}
      <QuickStartSection />
      <div className="tour-card__actions">
        <button type="button" className="styled-button variant-secondary" aria-label="Skip tutorial" onClick={handleSkip}>
          Skip
        </button>
        <button
          type="button"
          className="styled-button variant-primary tour-card__primary"
          disabled={isTransitioning}
          onClick={handleNext}
        >
          {content?.ctaText ?? "Next"} <ChevronRight aria-hidden="true" />
        </button>
      </div>
    </>
  );
}

function StepCard({ step, titleId }: { step: TourStep; titleId: string }) {
  const tour = useGuidedTour();
  const { isAuthenticated } = useAccount();
  const Icon = ICONS[step.icon];
  const text = isAuthenticated && step.descriptionSignedIn ? step.descriptionSignedIn : step.description;
  return (
    <>
      <header className="tour-card__header">
        <h2 id={titleId} className="tour-card__title">
          {step.title}
        </h2>
        <button type="button" className="tour-card__skip" aria-label="Skip tutorial" onClick={tour.handleSkip}>
          Skip
        </button>
      </header>
      <div className="tour-card__body">
        <Icon className="tour-card__icon" aria-hidden="true" />
        <p className="tour-card__text">{text}</p>
      </div>
      <footer className="tour-card__footer">
        <button
          type="button"
          className="styled-button variant-secondary"
          disabled={tour.isFirstStep || tour.isTransitioning}
          onClick={tour.handlePrev}
        >
          <ChevronLeft aria-hidden="true" /> Back
        </button>
        <div className="tour-card__dots">
          {tour.steps.map((entry, i) => (
            <button
              key={entry.id}
              type="button"
              className={join("tour-dot", i === tour.currentStepIndex && "is-current", i < tour.currentStepIndex && "is-done")}
              aria-label={`Go to step ${i + 1}`}
              aria-current={i === tour.currentStepIndex ? "step" : undefined}
              disabled={tour.isTransitioning}
              onClick={() => tour.handleDotClick(i)}
            />
          ))}
        </div>
        <span className="tour-card__counter">
          {tour.currentStepIndex + 1} / {tour.totalSteps}
        </span>
        <button
          type="button"
          className="styled-button variant-primary tour-card__primary"
          disabled={tour.isTransitioning}
          onClick={tour.handleNext}
        >
          {tour.isLastStep ? (
            "Done"
          ) : (
            <>
              Next <ChevronRight aria-hidden="true" />
            </>
          )}
        </button>
      </footer>
    </>
  );
}

function TourOverlay({ isTop }: { isTop: LayerCheck }) {
  const tour = useGuidedTour();
  const step = tour.currentStep;
  const view = useViewport();
  const target = useTourTarget(step, tour.currentStepIndex, tour.isOpen);
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useTourKeys(tour.isOpen, isTop);

  // The card takes the focus as each step appears: its main button, so
  // Enter goes on.
  const shown = target.ready;
  useEffect(() => {
    if (!shown) return;
    const primary = card.current?.querySelector<HTMLElement>(".tour-card__primary");
    (primary ?? card.current)?.focus();
  }, [shown, tour.currentStepIndex]);

  const placement = placeCard(target.box, step.tooltipPosition, step.tooltipAlign ?? "center", view);
  const faint = tour.isTransitioning || !target.ready;
  const welcome = Boolean(step.isWelcome);
  const style = welcome ? undefined : { left: placement.left, top: placement.top };
  const arrowStyle =
    placement.arrow === null
      ? undefined
      : placement.side === "top" || placement.side === "bottom"
        ? { left: placement.arrow }
        : { top: placement.arrow };
  return (
    <div className="tour-layer" data-step={step.id}>
      <DimLayer hole={cutout(target.box)} faint={faint} view={view} />
      {shown && (
        <div
          ref={card}
          className={join(
            "tour-card",
            welcome ? "tour-card--welcome" : `tour-card--${placement.side}`,
            tour.isTransitioning && "is-fading",
          )}
          style={style}
          role="dialog"
          aria-modal="true"
          aria-labelledby={titleId}
          tabIndex={-1}
          data-side={placement.side}
          onKeyDown={(event: ReactKeyboardEvent<HTMLElement>) => trapTab(event)}
        >
          {!welcome && placement.side !== "center" && <span className="tour-card__arrow" style={arrowStyle} aria-hidden="true" />}
          {welcome ? <WelcomeCard step={step} titleId={titleId} /> : <StepCard step={step} titleId={titleId} />}
        </div>
      )}
    </div>
  );
}

function TourLayer({ isOpen }: { isOpen: boolean }) {
  const isTop = useModalLayer(isOpen);
  // The focus goes back where it was when the tour ends.
  useEffect(() => {
    if (!isOpen) return;
    const before = document.activeElement as HTMLElement | null;
    return () => {
      if (before && before !== document.body && before.isConnected) before.focus();
    };
  }, [isOpen]);
  if (!isOpen) return null;
  return <TourOverlay isTop={isTop} />;
}

export function FirstRunTour({ isOpen, onClose, navigate }: {
  isOpen: boolean;
  onClose: () => void;
  navigate: (path: string) => void;
}) {
  if (!isOpen) return null;
  return (
    <GuidedTourProvider isOpen={isOpen} onClose={onClose} navigate={navigate}>
      <TourLayer isOpen={isOpen} />
    </GuidedTourProvider>
  );
}
