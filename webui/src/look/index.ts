export { adSlotVisible, type AdSlotKind } from "./AdSlot";
export { Backdrop } from "./Backdrop";
export { HeaderRow, ProductLogo } from "./HeaderRow";
export { Column, Panel, join } from "./Panel";
export { useWindowWidth } from "./windowSize";
export { scaledPx } from "./scaledSize";
