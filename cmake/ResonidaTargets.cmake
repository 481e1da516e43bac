# The plug-in and its one shared code target.
#
# juce_add_plugin makes "Resonida" a static library holding JUCE and all of our
# processor, DSP and editor code; every plug-in format, the tests and the
# benchmarks link that library, so each source is compiled once.

set(resonida_formats VST3 LV2 Standalone)
if(APPLE)
    list(APPEND resonida_formats AU)
endif()

set(RESONIDA_LV2_URI "https://resonida.audio/plugins/resonida")

juce_add_plugin(Resonida
    PRODUCT_NAME "Resonida"
    COMPANY_NAME "Resonida"
    COMPANY_WEBSITE "https://resonida.audio"
    BUNDLE_ID "audio.resonida.Resonida"
    PLUGIN_MANUFACTURER_CODE Rsnd
    PLUGIN_CODE Rsn1
    FORMATS ${resonida_formats}
    AU_EXPORT_PREFIX ResonidaAU
    AU_MAIN_TYPE kAudioUnitType_Effect
    VST3_CATEGORIES Fx EQ Dynamics
    LV2URI "${RESONIDA_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The framework writes the items of enumerated LV2 parameters as normalised
# values, which hosts would send back as plain ones; this step, run after the
# framework's own description step, writes the plain values instead.
add_custom_command(TARGET Resonida_LV2 POST_BUILD
    COMMAND sh -c "awk -f \"$0\" \"$1\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\""
        "${PROJECT_SOURCE_DIR}/cmake/Lv2ScalePoints.awk"
        "$<TARGET_FILE_DIR:Resonida_LV2>/dsp.ttl"
    VERBATIM)

# With no company email set the framework still writes a mailbox, an empty
# address that hosts resolve to the description file itself; the project has
# no public address, so the maintainer goes without one.
add_custom_command(TARGET Resonida_LV2 POST_BUILD
    COMMAND sed -i "/foaf:mbox <> ;/d" "$<TARGET_FILE_DIR:Resonida_LV2>/dsp.ttl"
    VERBATIM)

# Sanitizer builds only run the unit tests; there the format targets stay
# out of the default build (the LV2 description step would also have to load
# an instrumented library at build time). The shared code is the same.
if(NOT RESONIDA_BUILD_PLUGIN_FORMATS)
    foreach(format IN LISTS resonida_formats)
        set_target_properties(Resonida_${format} PROPERTIES EXCLUDE_FROM_ALL ON)
    endforeach()
endif()

file(GLOB_RECURSE resonida_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/parameters/*.cpp"
    "${PROJECT_SOURCE_DIR}/dsp/*.cpp"
    "${PROJECT_SOURCE_DIR}/processor/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/*.cpp")

target_sources(Resonida PRIVATE ${resonida_sources})

# The framework's GIF reader, which decodes its built-in dragging-hand cursor,
# indexes a table at -2 on its first code. That is the framework's, not ours,
# and would stop every sanitized test that shows the cursor; the rest of the
# undefined-behaviour checks stay on for its graphics module.
if(RESONIDA_SANITIZERS MATCHES "undefined")
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp"
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=bounds")
endif()

# Our own code builds warning-free; JUCE's sources, compiled into the same
# target, keep the framework's own warning level.
set_source_files_properties(${resonida_sources} PROPERTIES
    COMPILE_OPTIONS "-Wall;-Wextra;-Wpedantic;-Werror")

# The same arithmetic on every machine the plug-in ships for. Where the
# processor has fused multiply-add (every arm64 one), compilers turn a * b + c
# into one instruction that rounds once instead of twice: Clang within an
# expression, GCC across statements. That moves values which must be exact:
# a 0 dB default snapped to its 0.01 step comes out -6.7e-7 dB, a preset's 2.0
# reads back 1.9999994, the default chain no longer passes audio through bit
# for bit, and paths that must agree sample for sample drift apart. So nothing
# is fused unless it asks to be: this covers our sources, the framework's
# modules compiled into this library, and (as a public option) the wrappers,
# tests and benchmarks that link it.
target_compile_options(Resonida PUBLIC -ffp-contract=off)

# The EQ's biquad kernel and the convolution's spectrum products ask: they
# are throughput-bound, already fused on every x86 machine with AVX2 (their
# dispatched variants are compiled for FMA), and their results are compared
# with tolerances, never for equality. On arm64 their portable code gets the
# same instructions.
set_property(SOURCE
        "${PROJECT_SOURCE_DIR}/dsp/EqKernels.cpp"
        "${PROJECT_SOURCE_DIR}/dsp/SpectrumMultiply.cpp"
    APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=fast)

target_include_directories(Resonida PUBLIC "${PROJECT_SOURCE_DIR}")
# JUCE headers are treated as system headers so that their warnings do not
# trip our -Werror.
target_include_directories(Resonida SYSTEM PUBLIC "${JUCE_MODULES_DIR}")

target_compile_definitions(Resonida
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JucePlugin_LV2URI="${RESONIDA_LV2_URI}")

if(RESONIDA_PORTABLE_ONLY)
    target_compile_definitions(Resonida PUBLIC RESONIDA_PORTABLE_ONLY=1)
endif()

# The framework turns its checks on with _DEBUG, whatever NDEBUG says; NDEBUG
# keeps the standard library's own asserts out as in Release.
if(RESONIDA_FRAMEWORK_CHECKS)
    target_compile_definitions(Resonida PUBLIC _DEBUG=1)
endif()

target_link_libraries(Resonida
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)

# rd::RealFft and rd::ComplexFft run on FFTW where it is available: on Linux it is about ten
# times faster than the framework's own transform (bench/README.md). Our
# wrapper plans on its own buffers and executes only those plans, so FFTW
# never allocates on the audio thread; juce::dsp::FFT itself stays on its
# fallback, whose FFTW path does allocate there. The archive is linked into
# the plug-in with its symbols kept local, so that no other copy of FFTW in
# the host process shares our planner.
if(APPLE)
    set(resonida_fftw_default OFF)
else()
    set(resonida_fftw_default ON)
endif()
option(RESONIDA_USE_FFTW "Run rd::RealFft and rd::ComplexFft on FFTW (the framework's transform otherwise)" ${resonida_fftw_default})
if(RESONIDA_USE_FFTW)
    find_library(RESONIDA_FFTW3F_LIBRARY NAMES libfftw3f.a fftw3f REQUIRED)
    find_path(RESONIDA_FFTW3_INCLUDE_DIR fftw3.h REQUIRED)
    target_compile_definitions(Resonida PRIVATE RESONIDA_HAS_FFTW=1)
    target_include_directories(Resonida PRIVATE "${RESONIDA_FFTW3_INCLUDE_DIR}")
    target_link_libraries(Resonida PUBLIC "${RESONIDA_FFTW3F_LIBRARY}")
    target_link_options(Resonida INTERFACE "LINKER:--exclude-libs,libfftw3f.a")
endif()

# Consumers outside the plug-in wrappers (tests, benchmarks) need the module
# headers with the same configuration the library was compiled with.
function(resonida_link_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Resonida,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Resonida,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Resonida)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# The editor's two typefaces, compiled in so that the look does not depend on
# the fonts installed on the user's machine.
juce_add_binary_data(ResonidaFonts
    HEADER_NAME FontData.h
    NAMESPACE FontData
    SOURCES
        "${PROJECT_SOURCE_DIR}/resources/Lato-Bold.ttf"
        "${PROJECT_SOURCE_DIR}/resources/Lato-Light.ttf")

# The plug-in formats are shared objects.
set_target_properties(ResonidaFonts PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
target_link_libraries(Resonida PRIVATE ResonidaFonts)
