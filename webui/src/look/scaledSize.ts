// A size given in CSS pixels, written the way the stylesheet writes every
// size: in rem (the root font is 62.5 %, so 1 rem is 10 px) times the
// interface scale.
export const scaledPx = (px: number): string => `calc(${px / 10}rem * var(--ui-scale))`;
