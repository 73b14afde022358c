// Shards of essence flying from the lock's pupil into the balance counter.
// Every landing credits its share; cancelling credits what is still in the
// air at once.
import { shardShares } from "./questMath";

export const FLIGHT_MS = 880;
export const FLIGHT_STAGGER_MS = 75;
const SIZE_FACTOR = 2.2;
const EASING = "cubic-bezier(.32, 0, .5, 1)";

export interface FlightOptions {
  amount: number;
  from: Element;
  to: Element;
  layer: HTMLElement;
  scale: number;
  reducedMotion: boolean;
  onShare: (share: number) => void;
  onFirstLanding: () => void;
  onEnd: () => void;
  makeShard: (large: boolean, mirrored: boolean, width: number) => HTMLElement;
}

export interface Flight {
  cancel(): void;
}

function centre(element: Element, layer: DOMRect): { x: number; y: number } {
  const rect = element.getBoundingClientRect();
  return { x: rect.left + rect.width / 2 - layer.left, y: rect.top + rect.height / 2 - layer.top };
}

export function flyShards(options: FlightOptions): Flight {
  const shares = shardShares(options.amount);
  const pending = new Map<number, { element: HTMLElement | null; animation: Animation | null }>();
  let landed = 0;
  let ended = false;

  const end = () => {
    if (ended) return;
    ended = true;
    options.onEnd();
  };
  const land = (index: number) => {
    const shard = pending.get(index);
    if (!shard) return;
    pending.delete(index);
    shard.element?.remove();
    if (landed === 0) options.onFirstLanding();
    landed += 1;
    options.onShare(shares[index]);
    if (pending.size === 0) end();
  };

  const canAnimate = typeof (options.layer as HTMLElement & { animate?: unknown }).animate === "function";
  if (options.reducedMotion || !canAnimate) {
    for (const share of shares) options.onShare(share);
    end();
    return { cancel: () => {} };
  }

  const box = options.layer.getBoundingClientRect();
  const start = centre(options.from, box);
  const target = centre(options.to, box);
  target.y -= 14;
  const count = shares.length;
  shares.forEach((_, index) => {
    const large = index % 2 === 0;
    const mirrored = index % 4 === 1;
    const width = (large ? 12 : 10) * options.scale * SIZE_FACTOR;
    const element = options.makeShard(large, mirrored, width);
    options.layer.appendChild(element);
    const spread = (index - (count - 1) / 2) * 17;
    const rise = { x: start.x + spread, y: start.y - 14 };
    const heading = (Math.atan2(target.y - rise.y, target.x - rise.x) * 180) / Math.PI + 90;
    const at = (x: number, y: number, size: number, turn: number) =>
      `translate(${x - width / 2}px, ${y - width / 2}px) rotate(${turn}deg) scale(${size})${mirrored ? " scaleX(-1)" : ""}`;
    const animation = element.animate(
      [
        { offset: 0, transform: at(start.x, start.y, 0.25, 0), opacity: 0 },
        { offset: 0.14, transform: at(rise.x, rise.y, 1, spread * 0.6), opacity: 1 },
        { offset: 0.34, transform: at(rise.x + spread * 0.2, rise.y + 16, 1, (spread * 0.6 + heading) / 2), opacity: 1 },
        { offset: 1, transform: at(target.x, target.y, 0.4, heading), opacity: 0.1 },
      ],
      { duration: FLIGHT_MS, delay: index * FLIGHT_STAGGER_MS, easing: EASING, fill: "forwards" },
    );
    pending.set(index, { element, animation });
    animation.onfinish = () => land(index);
  });

  return {
    cancel() {
      for (const index of Array.from(pending.keys())) {
        const shard = pending.get(index)!;
        if (shard.animation) shard.animation.onfinish = null;
        shard.animation?.cancel();
        land(index);
      }
      end();
    },
  };
}
