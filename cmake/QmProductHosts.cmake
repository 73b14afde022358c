# The product's web site and the outside hosts the program talks to: build
# settings, each defined here once and read in code through
# util/product_hosts.h. Derived defaults follow the domain they stand under.
set(QM_SITE_DOMAIN "quillmarsh.gg" CACHE STRING "The product's web site (bare domain); the site is https://<domain>")
set(QM_SITE_ORIGIN "https://${QM_SITE_DOMAIN}")
set(QM_COMMUNITY_INVITE_URL "https://discord.gg/quillmarsh" CACHE STRING "The product's community invite link")
set(QM_API_BASE_DEFAULT "https://api.${QM_SITE_DOMAIN}" CACHE STRING "Default backend base URL")
# The placeholder stands until the product's Discord application is registered.
set(QM_DISCORD_APP_ID "1000000000000000001" CACHE STRING "Discord application id (19 digits) of the presence handshake")
set(QM_UPDATE_HOST "https://updates.${QM_SITE_DOMAIN}" CACHE STRING "Update host (scheme and host)")

set(QM_MATCH_DATA_DOMAIN "deadlock-api.com" CACHE STRING "Public match-data service (bare domain)")
set(QM_MATCH_DATA_API_HOST "api.${QM_MATCH_DATA_DOMAIN}" CACHE STRING "Public match-data service API host")
set(QM_GAME_ASSETS_HOST "assets.${QM_MATCH_DATA_DOMAIN}" CACHE STRING "Public game-assets service host")
set(QM_GAME_ASSETS_BUCKET_HOST "assets-bucket.${QM_MATCH_DATA_DOMAIN}" CACHE STRING "Game-assets bucket host")
set(QM_HTTP_BRIDGE_HOSTS
    "${QM_MATCH_DATA_API_HOST};${QM_GAME_ASSETS_HOST};${QM_GAME_ASSETS_BUCKET_HOST};${QM_MATCH_DATA_DOMAIN}"
    CACHE STRING "Hosts the interface may reach through http_get/http_post (API, assets, bucket, domain)")

set(QM_STEAM_STATIC_DOMAIN "steamstatic.com" CACHE STRING "Steam's static-content domain")
set(QM_STEAM_LEGACY_CDN_HOST "steamcdn-a.akamaihd.net" CACHE STRING "Steam's legacy content host")
