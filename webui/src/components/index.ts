export { AlertDialogFrame } from "./AlertDialogFrame";
export { ConfirmDialog } from "./ConfirmDialog";
export { trapTab, useEscape, useFocusReturn } from "./focusTrap";
export { LfgDropdown, type DropdownOption } from "./LfgDropdown";
export { EmptyState, ErrorNotice, LoadingState, errorText } from "./states";
export { StyledButton, styledButtonClasses } from "./StyledButton";
export { useModalLayer } from "./useModalLayer";
