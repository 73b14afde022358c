// The treated portrait of a hero's art as React state; a new URL or
// accent cancels the previous treatment first, and so does unmounting.
import { useEffect, useState } from "react";

import { PORTRAIT_PENDING, treatPortrait, type PortraitEnvironment, type PortraitState } from "./portraitRoad";

export function useHeroPortrait(
  url: string | null | undefined,
  accentHex: string | null | undefined,
  env?: PortraitEnvironment,
): PortraitState {
  const [state, setState] = useState<PortraitState>(PORTRAIT_PENDING);
  useEffect(() => treatPortrait(url, accentHex, setState, env), [url, accentHex, env]);
  return state;
}
