// The microphone test: the user hears the microphone through the chain as
// shown (saved or not) while its level arrives as `mic_level`. The test
// monitors a real microphone, so it never outlives what shows it: leaving
// the panel, the panel turning disabled (capture starting) and the page
// being hidden all stop it, and a start still in flight then is stopped as
// soon as it lands.
import { useCallback, useEffect, useRef, useState } from "react";

import { captureMicTestStart, captureMicTestStop, captureMicTestUpdate } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { errorText } from "../../services/notices/errorText";
import type { MicFilterEntry } from "../../services/types";

export const MIC_UPDATE_DELAY_MS = 150;
export const SILENT_DB = -100;

const ignore = () => {};
const chainArg = (filters: MicFilterEntry[]) => filters.map((entry) => ({ ...entry }));

export interface MicTest {
  testing: boolean;
  starting: boolean;
  // The latest peak in dB, SILENT_DB before the first level.
  peak: number;
  error: string | null;
  toggle: () => void;
}

export function useMicTest(filters: MicFilterEntry[], disabled: boolean): MicTest {
  const [testing, setTesting] = useState(false);
  const [starting, setStarting] = useState(false);
  const [peak, setPeak] = useState(SILENT_DB);
  const [error, setError] = useState<string | null>(null);
  // The engine's test is ours to stop: running, or asked to start.
  const owned = useRef(false);
  const mounted = useRef(true);
  // The chain the engine runs, so only a real edit is sent again.
  const sent = useRef<MicFilterEntry[] | null>(null);
  const latest = useRef(filters);
  latest.current = filters;

  const release = useCallback(() => {
    if (mounted.current) {
      setTesting(false);
      setStarting(false);
    }
    if (!owned.current) return;
    owned.current = false;
    captureMicTestStop().catch(ignore);
  }, []);

  const start = useCallback(async () => {
    setError(null);
    setStarting(true);
    owned.current = true;
    const chain = latest.current;
    try {
      await captureMicTestStart(chainArg(chain));
    } catch (failure) {
      owned.current = false;
      if (mounted.current) {
        setStarting(false);
        setError(errorText(failure));
      }
      return;
    }
    // Stopped, disabled or left while the start was on its way.
    if (!owned.current || !mounted.current) {
      captureMicTestStop().catch(ignore);
      return;
    }
    sent.current = chain;
    setPeak(SILENT_DB);
    setStarting(false);
    setTesting(true);
  }, []);

  const toggle = useCallback(() => {
    if (testing || starting) release();
    else void start();
  }, [testing, starting, release, start]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      release();
    };
  }, [release]);

  useEffect(() => {
    if (disabled) release();
  }, [disabled, release]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === "hidden") release();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, [release]);

  useEffect(() => {
    if (!testing) return;
    return onEventWhileMounted("mic_level", (level) => {
      setPeak(typeof level?.peak === "number" && Number.isFinite(level.peak) ? level.peak : SILENT_DB);
    });
  }, [testing]);

  // Edits reach the running test once they pause for a moment.
  useEffect(() => {
    if (!testing || filters === sent.current) return;
    const timer = setTimeout(() => {
      sent.current = filters;
      captureMicTestUpdate(chainArg(filters)).catch((failure) => {
        if (mounted.current) setError(errorText(failure));
      });
    }, MIC_UPDATE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [filters, testing]);

  return { testing, starting, peak, error, toggle };
}
