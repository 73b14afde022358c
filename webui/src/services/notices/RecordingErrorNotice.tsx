import { useEffect } from "react";

import { onEventWhileMounted } from "../events";
import { useToast } from "./toast";

// Each capture failure the program reports becomes an error toast.
export function RecordingErrorNotice() {
  const { showError } = useToast();
  useEffect(
    () =>
      onEventWhileMounted("capture_error", (payload) =>
        showError(typeof payload === "string" ? payload : String(payload ?? ""), { title: "Recording" }),
      ),
    [showError],
  );
  return null;
}
