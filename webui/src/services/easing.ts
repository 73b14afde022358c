// Easing curves for the interface's animated numbers and gauges: the
// ease-out quartic of the count-ups, a cubic Bézier curve as CSS draws it,
// and the inverse of any easing, which tells when an eased animation
// reaches a given share of its way.
export type Easing = (progress: number) => number;

export const easeOutQuart: Easing = (p) => 1 - Math.pow(1 - p, 4);

const NEWTON_STEPS = 8;
const BISECTION_STEPS = 24;
const FLAT_SLOPE = 0.000001;

// The curve from (0, 0) to (1, 1) with the control points (x1, y1) and
// (x2, y2); one coordinate at parameter t.
const coordinate = (a: number, b: number, t: number) => {
  const u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
};
const slope = (a: number, b: number, t: number) => {
  const u = 1 - t;
  return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
};

function bisect(f: (t: number) => number, target: number): number {
  let low = 0;
  let high = 1;
  let mid = 0.5;
  for (let i = 0; i < BISECTION_STEPS; i += 1) {
    mid = (low + high) / 2;
    if (f(mid) < target) low = mid;
    else high = mid;
  }
  return mid;
}

export function cubicBezier(x1: number, y1: number, x2: number, y2: number): Easing {
  return (p) => {
    if (!(p > 0)) return 0;
    if (p >= 1) return 1;
    let t = p;
    for (let i = 0; i < NEWTON_STEPS; i += 1) {
      const d = slope(x1, x2, t);
      if (Math.abs(d) < FLAT_SLOPE) break;
      t -= (coordinate(x1, x2, t) - p) / d;
    }
    if (!(t >= 0 && t <= 1)) t = bisect((s) => coordinate(x1, x2, s), p);
    return coordinate(y1, y2, t);
  };
}

// The progress at which `easing` reaches `value`, for an easing that rises
// from 0 to 1.
export function inverseEasing(easing: Easing, value: number): number {
  if (!(value > 0)) return 0;
  if (value >= 1) return 1;
  return bisect(easing, value);
}

// The interface's standard curve, which the stylesheet names
// --ease-standard.
export const easeStandard = cubicBezier(0.4, 0, 0.2, 1);
