// The ember backdrop's particle field: slowly rising ash and embers that
// sway, fade out near the top and are pushed outward by a shock ring.
// Pure state and arithmetic; AshfallCanvas owns the canvas and the frames.
export const ASH_COLOR = "#d8d4cc";
export const OPACITY_BUCKETS = 16;
export const MAX_PIXEL_RATIO = 1.5;
const PER_MILLION_PX = 130;
const MIN_AREA_MILLIONS = 0.4;
const MAX_PARTICLES = 260;
const MAX_STEP_S = 0.05;
const PUSH_DECAY = 3.2;
const FADE_SHARE = 0.16;
const EMBER_CHANCE = 0.14;
const BURST_STRENGTH = 260;
const RING_FADE_PER_S = 0.85;

export interface Particle {
  x: number;
  y: number;
  radius: number;
  riseSpeed: number;
  swayAmplitude: number;
  swayFrequency: number;
  swayPhase: number;
  baseAlpha: number;
  ember: boolean;
  pushX: number;
  pushY: number;
}

export interface Ring {
  x: number;
  y: number;
  radius: number;
  life: number;
}

export interface Circle {
  x: number;
  y: number;
  radius: number;
}

export function particleCount(width: number, height: number): number {
  return Math.min(MAX_PARTICLES, Math.round(PER_MILLION_PX * Math.max(MIN_AREA_MILLIONS, (width * height) / 1_000_000)));
}

export const pixelRatio = (devicePixelRatio: number | undefined): number =>
  Math.min(MAX_PIXEL_RATIO, devicePixelRatio || 1);

// The canvas's CSS size: the parent's, to whole pixels, at least 1.
export const cssSize = (value: number): number => Math.max(1, Math.round(value));

// One frame's circles by layer and opacity bucket, and the rings to stroke.
export interface FrameDraw {
  ash: Circle[][];
  embers: Circle[][];
  rings: Array<{ x: number; y: number; radius: number; opacity: number; lineWidth: number }>;
}

const emptyBuckets = (): Circle[][] => Array.from({ length: OPACITY_BUCKETS }, () => []);

export class AshField {
  width = 0;
  height = 0;
  particles: Particle[] = [];
  rings: Ring[] = [];
  private lastFrame: number | null = null;

  constructor(
    private readonly reducedMotion = false,
    private readonly random: () => number = Math.random,
  ) {}

  get sized(): boolean {
    return this.width > 0 && this.height > 0;
  }

  private between(low: number, high: number): number {
    return low + this.random() * (high - low);
  }

  spawn(anywhere: boolean): Particle {
    return {
      x: this.between(0, this.width),
      y: anywhere ? this.between(0, this.height) : this.height + this.between(0, 60),
      radius: this.between(0.5, 2.1),
      riseSpeed: this.between(4, 17),
      swayAmplitude: this.between(3, 16),
      swayFrequency: this.between(0.12, 0.5),
      swayPhase: this.between(0, 2 * Math.PI),
      baseAlpha: this.between(0.06, 0.42),
      ember: this.random() < EMBER_CHANCE,
      pushX: 0,
      pushY: 0,
    };
  }

  resize(width: number, height: number): void {
    this.width = width;
    this.height = height;
    const count = particleCount(width, height);
    while (this.particles.length < count) this.particles.push(this.spawn(true));
    this.particles.length = count;
  }

  // Advances to the frame at `now` (ms) and sorts what to draw.
  frame(now: number): FrameDraw {
    const dt = this.lastFrame === null ? 0 : Math.min(MAX_STEP_S, Math.max(0, (now - this.lastFrame) / 1000));
    this.lastFrame = now;
    const seconds = now / 1000;
    const draw: FrameDraw = { ash: emptyBuckets(), embers: emptyBuckets(), rings: [] };
    const decay = Math.exp(-PUSH_DECAY * dt);
    const fadeBand = FADE_SHARE * this.height;
    for (let i = 0; i < this.particles.length; i += 1) {
      const p = this.particles[i];
      p.y -= p.riseSpeed * dt;
      p.x += p.pushX * dt;
      p.y += p.pushY * dt;
      p.pushX *= decay;
      p.pushY *= decay;
      if (p.y < -10) {
        this.particles[i] = this.spawn(false);
        continue;
      }
      const sway = Math.sin(seconds * p.swayFrequency + p.swayPhase) * p.swayAmplitude;
      const opacity = p.baseAlpha * Math.min(1, p.y / fadeBand);
      if (opacity <= 0) continue;
      const bucket = Math.min(OPACITY_BUCKETS - 1, Math.floor(opacity * OPACITY_BUCKETS));
      (p.ember ? draw.embers : draw.ash)[bucket].push({ x: p.x + sway, y: p.y, radius: p.radius });
    }
    const reach = Math.max(this.width, this.height) * 0.9;
    const kept: Ring[] = [];
    // Newest first.
    for (let i = this.rings.length - 1; i >= 0; i -= 1) {
      const ring = this.rings[i];
      ring.life -= dt * RING_FADE_PER_S;
      if (ring.life <= 0) continue;
      const p = 1 - ring.life;
      ring.radius = (1 - Math.pow(1 - p, 3)) * reach;
      draw.rings.push({ x: ring.x, y: ring.y, radius: ring.radius, opacity: ring.life * 0.28, lineWidth: Math.max(0.6, 3.5 * ring.life) });
      kept.unshift(ring);
    }
    this.rings = kept;
    return draw;
  }

  // A shock ring from just above the centre that throws the ash outward;
  // nothing with reduced motion or before the field has a size.
  burst(): boolean {
    if (this.reducedMotion || !this.sized) return false;
    const cx = this.width / 2;
    const cy = this.height * 0.46;
    this.rings.push({ x: cx, y: cy, radius: 0, life: 1 });
    const reach = 0.75 * Math.max(this.width, this.height);
    for (const p of this.particles) {
      const dx = p.x - cx;
      const dy = p.y - cy;
      const d = Math.hypot(dx, dy) || 1;
      const strength = Math.max(0, 1 - d / reach) * BURST_STRENGTH;
      p.pushX += (dx / d) * strength;
      p.pushY += (dy / d) * strength;
    }
    return true;
  }
}
