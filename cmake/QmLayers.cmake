# The layers of the program, bottom up. A library links libraries of its own
# layer or of layers below it, never of a layer above; a library below the
# shell links nothing of GTK or WebKit. docs/architecture.md says the same in
# words. qm_check_layers() enforces both at every configure.
set(QM_LAYERS util platform diag shell_interface shell commands store backend game records desktop features session app)

# Which layer a library sits in, by its name after "qm_": an entry matches
# the name itself or the name followed by "_" and more (so "store" covers
# qm_store and qm_store_commands); the longest matching entry wins. A library
# not covered here names its layer in qm_library(<name> LAYER <layer> ...).
set(QM_LAYER_TABLE
  util=util
  platform=platform
  diag=diag
  shell_interface=shell_interface
  shell=shell
  commands=commands
  store=store
  backend=backend telemetry=backend heartbeat=backend livepush=backend wsclient=backend
  reader=game protoobj=game fieldtables=game replay=game reflect=game scan_gate=game
  matches=records history=records enriched=records hero_builds=records hero_swaps=records recorder=records
  updater=desktop syscheck=desktop hotkeys=desktop focus_gate=desktop webview_guard=desktop context=desktop
  semver=desktop diag_report=desktop discord=desktop adsurface=desktop
  capture=features buildlab=features lfg=features c4=features friends=features quests=features
  poller=session ingest=session
  app=app)

# Link libraries that draw: only the shell and the layers above it may use them.
set(QM_DRAWING_LIBRARY_PATTERN "gtk-3|gdk-3|webkit2gtk|javascriptcoregtk|ayatana-appindicator")

function(qm_layer_of name out)
  set(best "")
  set(best_length 0)
  foreach(entry IN LISTS QM_LAYER_TABLE)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 prefix)
    list(GET pair 1 layer)
    string(LENGTH "${prefix}" length)
    if((name STREQUAL prefix OR name MATCHES "^${prefix}_") AND length GREATER best_length)
      set(best ${layer})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Records the layer of qm_<name> for the check; `layer` may be empty (then
# the table decides).
function(qm_register_layer name layer)
  if(NOT layer)
    qm_layer_of(${name} layer)
  endif()
  if(NOT layer)
    message(FATAL_ERROR "qm_${name}: no layer known. Give it one with qm_library(${name} LAYER <layer> ...) "
                        "or a line in QM_LAYER_TABLE (cmake/QmLayers.cmake); layers: ${QM_LAYERS}")
  endif()
  list(FIND QM_LAYERS ${layer} index)
  if(index LESS 0)
    message(FATAL_ERROR "qm_${name}: unknown layer '${layer}'; layers: ${QM_LAYERS}")
  endif()
  set_property(TARGET qm_${name} PROPERTY QM_LAYER ${layer})
  set_property(GLOBAL APPEND PROPERTY QM_LAYERED_LIBRARIES qm_${name})
endfunction()

# The direct link dependencies of a target, generator expressions unwrapped.
function(qm_direct_links target out)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  if(public)
    list(APPEND links ${public})
  endif()
  set(clean "")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(NOT link MATCHES "^\\$<")
      list(APPEND clean ${link})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES clean)
  set(${out} "${clean}" PARENT_SCOPE)
endfunction()

# True (in `out`) when `link` is, or is an imported target that brings, a
# drawing library.
function(qm_link_draws link out)
  set(result FALSE)
  if(TARGET ${link})
    get_target_property(imported ${link} IMPORTED)
    if(imported)
      get_target_property(libraries ${link} INTERFACE_LINK_LIBRARIES)
      if(libraries AND "${libraries}" MATCHES "${QM_DRAWING_LIBRARY_PATTERN}")
        set(result TRUE)
      endif()
    endif()
  elseif(link MATCHES "${QM_DRAWING_LIBRARY_PATTERN}")
    set(result TRUE)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Ends the configure step with every problem of one check, one a line.
function(qm_layer_problems_fail check problems)
  if(problems)
    list(JOIN problems "\n  " text)
    list(JOIN QM_LAYERS " -> " order)
    message(FATAL_ERROR "${check} failed (bottom up: ${order}):\n  ${text}")
  endif()
endfunction()

function(qm_check_layers)
  get_property(libraries GLOBAL PROPERTY QM_LAYERED_LIBRARIES)
  list(FIND QM_LAYERS shell shell_index)
  set(problems "")
  foreach(library IN LISTS libraries)
    get_target_property(layer ${library} QM_LAYER)
    list(FIND QM_LAYERS ${layer} index)
    qm_direct_links(${library} links)
    foreach(link IN LISTS links)
      if(TARGET ${link})
        get_target_property(link_layer ${link} QM_LAYER)
        if(link_layer)
          list(FIND QM_LAYERS ${link_layer} link_index)
          if(link_index GREATER index)
            list(APPEND problems "${library} (layer ${layer}) links ${link} (layer ${link_layer}), which sits above it")
          endif()
        endif()
      endif()
      if(index LESS shell_index)
        qm_link_draws(${link} draws)
        if(draws)
          list(APPEND problems "${library} (layer ${layer}) links ${link}, a GTK/WebKit library, below the shell")
        endif()
      endif()
    endforeach()
  endforeach()
  qm_layer_problems_fail("Layer check" "${problems}")
endfunction()

# A folder with a face is reached from other folders only through it: its
# face header (QM_FACE_<folder>) and the record headers listed in
# QM_FACE_RECORDS_<folder>, the types and operations other folders may name.
# The face is closed: the face header and each record header include, of
# their own folder, only the face and the record headers, so no part of the
# folder reaches another folder through them.
set(QM_FACE_reader reader/reader.h)
set(QM_FACE_RECORDS_reader
  # The scan memory the scans without the reader's lock take.
  reader/core/reader_scans.h
  # The status, what attach found, the game a job is run on and the process.
  reader/core/reader_status.h reader/core/game_records.h reader/core/game_target.h reader/core/game_process.h
  reader/core/party_lobby_document.h
  # The live documents: the tick, its events and roster, and their writers.
  reader/live/live_tick.h reader/live/live_event.h reader/live/roster_kept.h reader/roster/live_snapshot.h
  reader/roster/shared_snapshot.h reader/roster/shared_list.h reader/modifiers/modifier_field.h
  reader/livedoc/live_records.h reader/livedoc/live_snapshot_json.h reader/livedoc/live_snapshot_value.h
  reader/livedoc/entity_census_json.h
  # The steps the poller drives the reader with, and the build lab's sheet.
  reader/commands/reader_steps.h reader/commands/player_sheet.h
  # The scans of the game's memory others start, and what they hand back.
  reader/memory_scans/scan_gate.h reader/memory_scans/scan_records.h reader/memory_scans/game_scans.h
  reader/memory_scans/salts_record.h reader/memory_scans/salts_cache.h
  reader/history/history_row_reader.h reader/friends/friends_status.h
  # Match metadata: its capture and backfill from the game, the cache files
  # and their records, the message field tables, the replay's bans.
  reader/postmatch/capture_from_game.h reader/metadata/cached_metadata.h reader/metadata/enrich_record.h
  reader/metadata/meta_backfill.h reader/metadata/gzip.h reader/metadata/cache_commands.h
  reader/reflect/field_table.h reader/reflect_live/overlay.h reader/reflect_live/row_table.h
  reader/fieldtables/proto_fields.h
  reader/replay/replay_bans.h
  # The jobs of the on-demand commands, each over a game target.
  reader/scan_jobs/account_scan.h reader/scan_jobs/bans_backfill.h reader/scan_jobs/cache_index_scan.h
  reader/scan_jobs/salts_resolve.h reader/commands/game_assets.h
  # Symbols the build lab and the match records share with the game.
  reader/symbols/string_token.h
  # The registrations of the reader's commands, which the program makes.
  reader/commands/reader_commands.h reader/commands/console_commands.h reader/metadata/cache_command_bodies.h)

# The face header of `folder` and its record headers.
function(qm_face_headers folder out)
  set(${out} ${QM_FACE_${folder}} ${QM_FACE_RECORDS_${folder}} PARENT_SCOPE)
endfunction()

# The include check: every header include names its folder first
# ("poller/poller.h"), and a file of folder F may include only headers of
# folders whose layer is F's own or below it. The include path is shared by
# all libraries, so a link check alone would let a header-only reach upward
# go unseen. A top folder takes its layer from QM_LAYER_TABLE by its name.
# A folder with a face (QM_FACE_<folder>) is included from other folders
# only through it and its record headers, which include nothing else of it.
function(qm_check_includes root)
  file(GLOB_RECURSE files RELATIVE ${root} ${root}/*.h ${root}/*.cpp)
  file(GLOB folders RELATIVE ${root} ${root}/*)
  set(problems "")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${root}/${folder})
      qm_layer_of(${folder} layer)
      if(NOT layer)
        list(APPEND problems "src/${folder}: no layer known; give it a line in QM_LAYER_TABLE")
      else()
        list(FIND QM_LAYERS ${layer} index)
        set(layer_of_${folder} ${layer})
        set(index_of_${folder} ${index})
        if(DEFINED QM_FACE_${folder})
          qm_face_headers(${folder} face_of_${folder})
        endif()
      endif()
    endif()
  endforeach()
  foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" folder "${file}")
    if(NOT DEFINED index_of_${folder})
      continue()
    endif()
    file(STRINGS ${root}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z0-9_]+)/([^\"]*)\".*" "\\1;\\2" parts "${line}")
      list(GET parts 0 included)
      list(GET parts 1 rest)
      if(DEFINED index_of_${included} AND index_of_${included} GREATER index_of_${folder})
        set(problem "src/${file} (layer ${layer_of_${folder}}) includes ${included}/${rest}")
        list(APPEND problems "${problem} (layer ${layer_of_${included}}), which sits above it")
      endif()
      if(DEFINED QM_FACE_${included} AND NOT "${included}/${rest}" IN_LIST face_of_${included})
        if(NOT folder STREQUAL included)
          set(problem "src/${file} includes ${included}/${rest}, which is neither ${included}'s face")
          list(APPEND problems "${problem} (${QM_FACE_${included}}) nor one of its record headers")
        elseif("${file}" IN_LIST face_of_${folder})
          set(problem "src/${file}, of ${folder}'s face, includes ${included}/${rest}, which is not")
          list(APPEND problems "${problem}: the face and its record headers include only each other of ${folder}")
        endif()
      endif()
    endforeach()
  endforeach()
  qm_layer_problems_fail("Include check" "${problems}")
endfunction()
