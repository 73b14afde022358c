import { useEffect, useRef } from "react";

import { onEventWhileMounted } from "../events";
import { useToast } from "./toast";

// Each capture failure the program reports becomes an error toast. One
// subscription for the whole mount: one made again between two errors
// would miss the second while it is set up.
export function RecordingErrorNotice() {
  const { showError } = useToast();
  const show = useRef(showError);
  show.current = showError;
  useEffect(
    () =>
      onEventWhileMounted("capture_error", (payload) =>
        show.current(typeof payload === "string" ? payload : String(payload ?? ""), { title: "Recording" }),
      ),
    [],
  );
  return null;
}
