/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QM_SITE_ORIGIN?: string;
  readonly VITE_QM_COMMUNITY_DOMAIN?: string;
  readonly VITE_QM_GAME_ASSETS_HOST?: string;
  readonly VITE_QM_GAME_ASSETS_BUCKET_HOST?: string;
  readonly VITE_QM_COMMUNITY_INVITE_URL?: string;
}
