export { ClipSavedNotices } from "./ClipSavedNotices";
export { clipGrade, CLIP_GRADES, type ClipGrade } from "./clipGrade";
export { toClipItem, toClipItems, type ClipEvent, type ClipItem } from "./clipItem";
export { killCount, killStreakLabel } from "./killStreak";
export { modeLabel } from "./modeLabel";
export { closeLayer, isTopLayer, openLayer, openModalCount, pageHasKeyboard } from "./modalCounter";
export { RecordingErrorNotice } from "./RecordingErrorNotice";
export { errorText } from "./errorText";
export { ToastList, ToastProvider, useActionError, useToast, type Toast, type ToastOptions } from "./toast";
