// The gallery's header: the title and count, the storage figure against
// the quota, and the controls (clips folder, manage mode, filter panel,
// grid or list, collapse). A click on the header outside its controls
// collapses the panel.
import { Funnel, Grid3x3, HardDrive, List, FolderOpen, SquareCheckBig } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";

import { join } from "../../../look";
import { captureOpenFolder } from "../../../services/commands";
import { CollapseButton, type Collapse } from "../../../components/ControlPage";
import type { ViewMode } from "../card/ClipCard";
import { usedText } from "../../../components/sizeText";
import { countText } from "./GroupHeader";
import { STORAGE_TIPS, storageLevel, type StorageFigure } from "./storage";

function HeaderButton({ label, pressed, className, onPress, children }: {
  label: string;
  pressed?: boolean;
  className?: string;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={join("icon-button", "gallery-header__button", pressed && "is-active", className)}
      title={label}
      aria-label={label}
      aria-pressed={pressed}
      onClick={onPress}
    >
      {children}
    </button>
  );
}

export function StorageIndicator({ storage }: { storage: StorageFigure }) {
  const level = storageLevel(storage.ratio);
  return (
    <span className={`storage-indicator is-${level}`} title={STORAGE_TIPS[level]}>
      <HardDrive aria-hidden="true" />
      <span className="storage-indicator__text">{`${usedText(storage.usedBytes)} / ${storage.quotaGb} GB`}</span>
      <span
        className="storage-indicator__bar"
        role="meter"
        aria-label="Clip storage used"
        aria-valuemin={0}
        aria-valuemax={storage.quotaGb}
        aria-valuenow={Number(storage.usedGb.toFixed(1))}
      >
        <span className="storage-indicator__fill" style={{ width: `${Math.min(1, storage.ratio) * 100}%` }} />
      </span>
    </span>
  );
}

export function GalleryHeader({ shown, loading, storage, collapse, manageMode, filtersActive, filterPanelOpen, viewMode, onCollapseToggle, onManageToggle, onFilterToggle, onViewModeChange }: {
  shown: number;
  loading: boolean;
  storage: StorageFigure;
  collapse: Collapse;
  manageMode: boolean;
  filtersActive: boolean;
  filterPanelOpen: boolean;
  viewMode: ViewMode;
  onCollapseToggle: () => void;
  onManageToggle: () => void;
  onFilterToggle: () => void;
  onViewModeChange: (mode: ViewMode) => void;
}) {
  const onHeaderClick = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as HTMLElement).closest("button, input, a, label")) return;
    onCollapseToggle();
  };
  return (
    <header className="panel__header gallery-header" onClick={onHeaderClick}>
      <h2 className="panel__title">Clips</h2>
      <span className="gallery-header__count">{loading ? "" : countText(shown)}</span>
      <StorageIndicator storage={storage} />
      <span className="gallery-header__tools">
        <HeaderButton
          label="Open clips folder"
          onPress={() => {
            captureOpenFolder("clips").catch((error) => console.error("[ClipGallery] open folder failed:", error));
          }}
        >
          <FolderOpen aria-hidden="true" />
        </HeaderButton>
        <HeaderButton
          label={manageMode ? "Exit manage mode" : "Manage clips (multi-select)"}
          pressed={manageMode}
          onPress={onManageToggle}
        >
          <SquareCheckBig aria-hidden="true" />
        </HeaderButton>
        <HeaderButton
          label="Filter, sort & view options"
          pressed={filterPanelOpen}
          className={join("gallery-header__filter", filtersActive && "has-filters")}
          onPress={onFilterToggle}
        >
          <Funnel aria-hidden="true" />
          {filtersActive && <span className="gallery-header__dot" aria-hidden="true" />}
        </HeaderButton>
        <span className="gallery-header__views" role="group" aria-label="View">
          <HeaderButton label="Grid view" pressed={viewMode === "grid"} onPress={() => onViewModeChange("grid")}>
            <Grid3x3 aria-hidden="true" />
          </HeaderButton>
          <HeaderButton label="List view" pressed={viewMode === "compact"} onPress={() => onViewModeChange("compact")}>
            <List aria-hidden="true" />
          </HeaderButton>
        </span>
        <CollapseButton collapse={{ ...collapse, toggle: onCollapseToggle }} label="clips" />
      </span>
    </header>
  );
}
