// The interface-wide toast notices: one provider per page, read through
// `useToast`, drawn once by `ToastList`.
import { CircleAlert, CircleCheckBig, Info, TriangleAlert, X } from "lucide-react";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { errorText } from "./errorText";

export type ToastType = "error" | "warning" | "success" | "info";

export interface ToastAction {
  label: string;
  onClick: () => void;
  dismissOnClick?: boolean;
}

export interface Toast {
  id: number;
  type: ToastType | string;
  title?: string;
  message: string;
  action?: ToastAction;
  persistent: boolean;
  timestamp: number;
}

export interface ToastOptions {
  type?: ToastType | string;
  title?: string;
  message?: string;
  duration?: number;
  action?: ToastAction;
  persistent?: boolean;
}

export interface ToastApi {
  toasts: Toast[];
  showToast: (options: ToastOptions) => number;
  showError: (message: string, extra?: ToastOptions) => number;
  showWarning: (message: string, extra?: ToastOptions) => number;
  showSuccess: (message: string, extra?: ToastOptions) => number;
  showInfo: (message: string, extra?: ToastOptions) => number;
  dismissToast: (id: number) => void;
  clearAllToasts: () => void;
}

const DISPLAY_MS: Record<string, number> = { error: 8000, warning: 6000, success: 4000, info: 5000 };
const DEFAULT_MS = 5000;

// A non-zero duration from the caller wins over the type's time.
export function toastDuration(type: string, duration?: number): number {
  if (typeof duration === "number" && duration !== 0) return duration;
  return DISPLAY_MS[type] ?? DEFAULT_MS;
}

// Ids rise for the page's whole life, across providers.
let nextId = 1;

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismissToast = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const clearAllToasts = useCallback(() => {
    for (const timer of timers.current.values()) clearTimeout(timer);
    timers.current.clear();
    setToasts([]);
  }, []);

  const showToast = useCallback(
    (options: ToastOptions) => {
      const id = nextId++;
      const type = options.type ?? "info";
      const toast: Toast = {
        id,
        type,
        title: options.title,
        message: options.message ?? "",
        action: options.action,
        persistent: Boolean(options.persistent),
        timestamp: Date.now(),
      };
      setToasts((list) => [...list, toast]);
      if (!toast.persistent)
        timers.current.set(id, setTimeout(() => dismissToast(id), toastDuration(type, options.duration)));
      return id;
    },
    [dismissToast],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  // The functions live as long as the provider: a reader that subscribes
  // with one of them keeps its subscription however the list changes.
  const actions = useMemo(() => {
    const typed = (type: ToastType) => (message: string, extra: ToastOptions = {}) =>
      showToast({ type, message, ...extra });
    return {
      showToast,
      showError: typed("error"),
      showWarning: typed("warning"),
      showSuccess: typed("success"),
      showInfo: typed("info"),
      dismissToast,
      clearAllToasts,
    };
  }, [showToast, dismissToast, clearAllToasts]);
  const value = useMemo<ToastApi>(() => ({ toasts, ...actions }), [toasts, actions]);

  return <ToastContext.Provider value={value}>{children}</ToastContext.Provider>;
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast must be used within a ToastProvider");
  return api;
}

// For a rejected user action that shows nothing of its own: an error toast
// with the rejection's text.
export function useActionError(): (error: unknown) => void {
  const { showError } = useToast();
  return useCallback((error: unknown) => void showError(errorText(error)), [showError]);
}

function ToastIcon({ type }: { type: string }) {
  if (type === "error") return <CircleAlert aria-hidden="true" />;
  if (type === "warning") return <TriangleAlert aria-hidden="true" />;
  if (type === "success") return <CircleCheckBig aria-hidden="true" />;
  return <Info aria-hidden="true" />;
}

export function ToastList() {
  const { toasts, dismissToast } = useToast();
  if (toasts.length === 0) return null;
  return (
    <div className="toast-list" role="region" aria-live="polite" aria-label="Notifications">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast toast--${toast.type}`} role="alert">
          <span className="toast__icon">
            <ToastIcon type={String(toast.type)} />
          </span>
          <div className="toast__body">
            {toast.title && <div className="toast__title">{toast.title}</div>}
            <div className="toast__message">{toast.message}</div>
            {toast.action && (
              <button
                type="button"
                className="toast__action"
                onClick={() => {
                  toast.action!.onClick();
                  if (toast.action!.dismissOnClick !== false) dismissToast(toast.id);
                }}
              >
                {toast.action.label}
              </button>
            )}
          </div>
          <button
            type="button"
            className="toast__dismiss"
            aria-label="Dismiss notification"
            onClick={() => dismissToast(toast.id)}
          >
            <X aria-hidden="true" />
          </button>
        </div>
      ))}
    </div>
  );
}
