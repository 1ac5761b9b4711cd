# What the page carries besides the program: the embedded font, cut down to
# the characters the program can draw, and its licence; and the site folder
# (build-web/site/): the page, its manifest, icons and service worker.
# Self-contained: it needs MCEVAL_NODE, and gives the page's assembly MCEVAL_FONT_ARGS and
# MCEVAL_FONT_OUTPUTS (and the target mceval_font, which a page's target
# depends on); mceval_site(page, its target) makes the folder.
set(MCEVAL_FONT_FILE /usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf
  CACHE FILEPATH "The monospace Japanese font the page embeds (Debian: fonts-morisawa-bizud-gothic)")
set(MCEVAL_FONT_COPYRIGHT /usr/share/doc/fonts-morisawa-bizud-gothic/copyright
  CACHE FILEPATH "The font package's copyright file, whose licence travels with the font")
foreach(file MCEVAL_FONT_FILE MCEVAL_FONT_COPYRIGHT)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file} (${${file}}) is missing: apt-get install fonts-morisawa-bizud-gothic")
  endif()
endforeach()

# fontTools' subsetter (Debian: python3-fonttools, with python3-brotli for
# WOFF2), run by the system's python3: another one first on the PATH (a
# virtual environment) may lack the module.
find_program(MCEVAL_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(MCEVAL_FONT_PYTHON python3 REQUIRED)
execute_process(COMMAND ${MCEVAL_FONT_PYTHON} -c "import fontTools.subset, brotli"
  RESULT_VARIABLE MCEVAL_FONTTOOLS_MISSING OUTPUT_QUIET ERROR_QUIET)
if(MCEVAL_FONTTOOLS_MISSING)
  message(FATAL_ERROR "${MCEVAL_FONT_PYTHON} lacks fontTools or brotli: apt-get install python3-fonttools python3-brotli")
endif()
find_program(MCEVAL_RSVG_CONVERT rsvg-convert REQUIRED)

set(MCEVAL_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/font)
set(MCEVAL_FONT_TEXT ${MCEVAL_FONT_DIR}/characters.txt)
set(MCEVAL_FONT_WOFF2 ${MCEVAL_FONT_DIR}/BIZUDGothic-mceval.woff2)
set(MCEVAL_FONT_LICENCE ${MCEVAL_FONT_DIR}/BIZUDGothic-LICENSE.txt)
file(GLOB MCEVAL_TEXT_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/evaluation/*.cpp" "${PROJECT_SOURCE_DIR}/evaluation/*.h")
# The page's own texts: its HTML and its scripts.
file(GLOB MCEVAL_LABEL_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/index.html" "${CMAKE_CURRENT_SOURCE_DIR}/page/*.js")

add_custom_command(
  OUTPUT ${MCEVAL_FONT_TEXT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MCEVAL_FONT_DIR}
  COMMAND ${MCEVAL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/font_text.mjs ${MCEVAL_FONT_TEXT} ${MCEVAL_TEXT_SOURCES}
    --page ${MCEVAL_LABEL_SOURCES}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/font_text.mjs ${MCEVAL_TEXT_SOURCES} ${MCEVAL_LABEL_SOURCES}
  COMMENT "Listing the characters the program draws")
# Terminal cells need neither hinting nor layout features, which would
# triple the size; every name is kept, the licence's among them. Then its
# lines are marked to be laid out by its typographic metrics, so that every
# engine rounds them alike (font_metrics.py).
set(MCEVAL_FONT_SUBSET ${MCEVAL_FONT_DIR}/BIZUDGothic-subset.woff2)
add_custom_command(
  OUTPUT ${MCEVAL_FONT_WOFF2}
  BYPRODUCTS ${MCEVAL_FONT_SUBSET}
  COMMAND ${MCEVAL_FONT_PYTHON} -m fontTools.subset ${MCEVAL_FONT_FILE}
    --text-file=${MCEVAL_FONT_TEXT} --flavor=woff2 --no-hinting --layout-features=
    --name-IDs=* --drop-tables+=meta --output-file=${MCEVAL_FONT_SUBSET}
  COMMAND ${MCEVAL_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/font_metrics.py ${MCEVAL_FONT_SUBSET} ${MCEVAL_FONT_WOFF2}
  DEPENDS ${MCEVAL_FONT_TEXT} ${MCEVAL_FONT_FILE} ${CMAKE_CURRENT_SOURCE_DIR}/font_metrics.py
  COMMENT "Cutting the font down to the program's characters")
add_custom_command(
  OUTPUT ${MCEVAL_FONT_LICENCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MCEVAL_FONT_DIR}
  COMMAND ${MCEVAL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/font_licence.mjs ${MCEVAL_FONT_COPYRIGHT} ${MCEVAL_FONT_LICENCE}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/font_licence.mjs ${MCEVAL_FONT_COPYRIGHT}
  COMMENT "Taking the font's licence")
# Made once, by this target, before any page that embeds them: a page's
# target depends on it, so that no two pages make the font at the same time.
add_custom_target(mceval_font DEPENDS ${MCEVAL_FONT_WOFF2} ${MCEVAL_FONT_LICENCE})
set(MCEVAL_FONT_ARGS --font ${MCEVAL_FONT_WOFF2} --font-licence ${MCEVAL_FONT_LICENCE})
set(MCEVAL_FONT_OUTPUTS ${MCEVAL_FONT_WOFF2} ${MCEVAL_FONT_LICENCE})

# The icons, drawn once as SVG. The maskable one and Apple's are filled to
# the edge (their systems cut the shape); the others keep the round corners.
set(MCEVAL_ICON_SVG ${CMAKE_CURRENT_SOURCE_DIR}/icon.svg)
set(MCEVAL_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(MCEVAL_ICONS)
foreach(icon "icon-192.png;192;" "icon-512.png;512;" "icon-maskable-512.png;512;#101010" "apple-touch-icon.png;180;#101010")
  list(GET icon 0 name)
  list(GET icon 1 pixels)
  list(GET icon 2 fill)
  set(fill_args)
  if(fill)
    set(fill_args --background-color=${fill})
  endif()
  add_custom_command(
    OUTPUT ${MCEVAL_ICON_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MCEVAL_ICON_DIR}
    COMMAND ${MCEVAL_RSVG_CONVERT} ${fill_args} --width=${pixels} --height=${pixels}
      --output=${MCEVAL_ICON_DIR}/${name} ${MCEVAL_ICON_SVG}
    DEPENDS ${MCEVAL_ICON_SVG}
    COMMENT "Drawing the icon ${name}")
  list(APPEND MCEVAL_ICONS ${MCEVAL_ICON_DIR}/${name})
endforeach()

# build-web/site/ from the site's variant of a page (its HTML, assembled
# with --site, by page_target).
function(mceval_site site_page page_target)
  set(site_dir ${CMAKE_BINARY_DIR}/site)
  add_custom_command(
    OUTPUT ${site_dir}/sw.js
    COMMAND ${MCEVAL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/site.mjs ${site_dir} ${site_page}
      ${MCEVAL_ICONS} ${MCEVAL_FONT_LICENCE}
    DEPENDS ${site_page} ${MCEVAL_ICONS} ${MCEVAL_FONT_LICENCE} ${CMAKE_CURRENT_SOURCE_DIR}/site.mjs
      ${CMAKE_CURRENT_SOURCE_DIR}/sw.js ${CMAKE_CURRENT_SOURCE_DIR}/manifest.webmanifest
    COMMENT "Putting the site folder together")
  add_custom_target(mceval_site ALL DEPENDS ${site_dir}/sw.js)
  add_dependencies(mceval_site ${page_target} mceval_font)
endfunction()
