/*
 * Checks the factory preset table, the builder that writes presets, the routine that applies a
 * preset to the parameter tree, and the processor's program interface built on them. A
 * hand-written table of identifier=value strings is the reference that every factory preset is
 * compared against, pair by pair and in order. The apply tests attach a HostRecorder to see the
 * begin, change and end gestures a host would receive, so they can assert which parameters
 * changed, in what order, and that unchanged ones produce nothing. The program tests cover index
 * checks and how host selection differs from loadPreset.
 */
#include "HostRecorder.h"

#include "parameters/ModulationTargets.h"
#include "parameters/ParamIds.h"
#include "parameters/PresetBuilder.h"
#include "parameters/Presets.h"
#include "processor/ResonidaProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace
{
using Pairs = std::vector<std::pair<juce::String, float>>;

// What each factory preset writes, in program order after "Default", as
// "identifier=value" in the order written.
struct ExpectedPreset
{
    // Must match the preset's name exactly; the table entry at index k belongs to program k + 1.
    const char* name;
    // One string of space-separated identifier=value tokens, split by parsePairs; the order
    // matters because the comparison runs index by index.
    const char* pairs;
};

// Holds 36 entries in program order, six per category in the order categoryOfProgram lists them.
const ExpectedPreset expectedPresets[] = {
    // clang-format off
    { "Vocal Polish",
      "b1_shape=2 b1_freq=90 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=0 b2_freq=250 b2_gain=-2 b2_q=1.2 "
      "b2_used=1 b3_shape=0 b3_freq=3200 b3_gain=0 b3_q=1.4 b3_used=1 b3_dyn=1 b3_thresh=-28 b3_range=-4 "
      "b3_ratio=3 b3_attack=10 b3_release=120 b3_spec=0 b4_shape=0 b4_freq=7000 b4_gain=0 b4_q=3 b4_used=1 "
      "b4_dyn=1 b4_thresh=-30 b4_range=-6 b4_ratio=4 b4_attack=1 b4_release=60 b4_spec=1 b5_shape=3 "
      "b5_freq=12000 b5_gain=3 b5_q=0.71 b5_used=1 comp_on=1 comp_thresh=-20 comp_ratio=3 comp_attack=8 "
      "comp_release=120 comp_makeup=3 comp_knee=6 comp_mix=100" },
    { "Airy Pop Vocal",
      "b1_shape=2 b1_freq=100 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=0 b2_freq=300 b2_gain=-3 b2_q=1 "
      "b2_used=1 b3_shape=0 b3_freq=4800 b3_gain=0 b3_q=1.6 b3_used=1 b3_dyn=1 b3_thresh=-30 b3_range=-5 "
      "b3_ratio=3 b3_attack=10 b3_release=120 b3_spec=0 b4_shape=3 b4_freq=10000 b4_gain=5 b4_q=0.6 b4_used=1 "
      "comp_on=1 comp_thresh=-22 comp_ratio=4 comp_attack=5 comp_release=100 comp_makeup=4 comp_knee=6 "
      "comp_mix=100 adt_on=1 adt_delay=12 adt_depth=15 adt_rate=0.5 adt_spread=70 adt_level=-12 adt_tone=-15 "
      "adt_drift=25 adt_fb=0 dlf_on=1 dlf_sync=6 dlf_time=250 dlf_fb=20 dlf_mix=15 dlf_tone=-30 dlf_pp=0 "
      "dlf_spread=40 dlf_duck=60" },
    { "Podcast Voice",
      "b1_shape=2 b1_freq=80 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=1 b2_freq=150 b2_gain=1.5 "
      "b2_q=0.71 b2_used=1 b3_shape=0 b3_freq=400 b3_gain=-2.5 b3_q=1.2 b3_used=1 b4_shape=0 b4_freq=3000 "
      "b4_gain=2 b4_q=1 b4_used=1 b5_shape=0 b5_freq=6500 b5_gain=0 b5_q=3 b5_used=1 b5_dyn=1 b5_thresh=-32 "
      "b5_range=-6 b5_ratio=4 b5_attack=1 b5_release=60 b5_spec=1 comp_on=1 comp_thresh=-24 comp_ratio=4 "
      "comp_attack=5 comp_release=80 comp_makeup=6 comp_knee=6 comp_mix=100 comp_ethresh=-55 comp_eratio=2" },
    { "Radio Voice",
      "b1_shape=2 b1_freq=400 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=4 b2_freq=3500 b2_gain=0 "
      "b2_q=0.71 b2_used=1 b2_slope=3 b3_shape=0 b3_freq=1500 b3_gain=5 b3_q=1.4 b3_used=1 sat_on=1 sat_bands=0 "
      "sat_mix=100 s1_style=8 s1_drive=12 s1_tone=0 s1_mix=100 s1_level=-4 s1_dyn=0 s1_fb=0 comp_on=1 "
      "comp_thresh=-24 comp_ratio=6 comp_attack=3 comp_release=60 comp_makeup=4 comp_knee=6 comp_mix=100" },
    { "Double-Tracked Vox",
      "b1_shape=2 b1_freq=100 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=3 b2_freq=9000 b2_gain=2 "
      "b2_q=0.71 b2_used=1 adt_on=1 adt_delay=22 adt_depth=30 adt_rate=0.6 adt_spread=90 adt_level=-4 "
      "adt_tone=-15 adt_drift=30 adt_fb=0 comp_on=1 comp_thresh=-20 comp_ratio=3 comp_attack=10 comp_release=150 "
      "comp_makeup=2 comp_knee=6 comp_mix=100" },
    { "Slapback Rock Vox",
      "b1_shape=2 b1_freq=120 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=0 b2_freq=2500 b2_gain=3 b2_q=1 "
      "b2_used=1 sat_on=1 sat_bands=0 sat_mix=100 s1_style=2 s1_drive=9 s1_tone=0 s1_mix=100 s1_level=-2 "
      "s1_dyn=0 s1_fb=0 dlf_on=1 dlf_sync=0 dlf_time=110 dlf_fb=5 dlf_mix=35 dlf_tone=-30 dlf_pp=0 dlf_spread=0 "
      "dlf_duck=0 comp_on=1 comp_thresh=-20 comp_ratio=4 comp_attack=5 comp_release=100 comp_makeup=3 "
      "comp_knee=6 comp_mix=100" },
    { "Kick Punch",
      "b1_shape=2 b1_freq=30 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=0 b2_freq=60 b2_gain=4 b2_q=1.2 "
      "b2_used=1 b3_shape=0 b3_freq=350 b3_gain=-5 b3_q=1.4 b3_used=1 b4_shape=0 b4_freq=4000 b4_gain=4 b4_q=1.5 "
      "b4_used=1 comp_on=1 comp_thresh=-18 comp_ratio=4 comp_attack=20 comp_release=80 comp_makeup=2 comp_knee=6 "
      "comp_mix=100 comp_ashape=2" },
    { "Snare Crack",
      "b1_shape=2 b1_freq=80 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=0 b2_freq=200 b2_gain=3 b2_q=1.4 "
      "b2_used=1 b3_shape=0 b3_freq=900 b3_gain=-3 b3_q=2 b3_used=1 b4_shape=0 b4_freq=5000 b4_gain=4 b4_q=1 "
      "b4_used=1 sat_on=1 sat_bands=0 sat_mix=100 s1_style=3 s1_drive=8 s1_tone=0 s1_mix=100 s1_level=-2 "
      "s1_dyn=0 s1_fb=0 comp_on=1 comp_thresh=-20 comp_ratio=5 comp_attack=10 comp_release=90 comp_makeup=3 "
      "comp_knee=6 comp_mix=100" },
    { "Drum Bus Glue",
      "b1_shape=1 b1_freq=80 b1_gain=1.5 b1_q=0.71 b1_used=1 b2_shape=3 b2_freq=10000 b2_gain=1.5 b2_q=0.71 "
      "b2_used=1 sat_on=1 sat_bands=0 sat_mix=60 s1_style=14 s1_drive=6 s1_tone=0 s1_mix=100 s1_level=0 s1_dyn=0 "
      "s1_fb=0 comp_on=1 comp_thresh=-16 comp_ratio=2 comp_attack=30 comp_release=200 comp_makeup=2 comp_knee=6 "
      "comp_mix=100 character=1" },
    { "Room Smash",
      "b1_shape=0 b1_freq=400 b1_gain=-3 b1_q=1 b1_used=1 b2_shape=3 b2_freq=8000 b2_gain=3 b2_q=0.71 b2_used=1 "
      "sat_on=1 sat_bands=0 sat_mix=30 s1_style=5 s1_drive=6 s1_tone=0 s1_mix=100 s1_level=0 s1_dyn=0 s1_fb=0 "
      "comp_on=1 comp_thresh=-35 comp_ratio=20 comp_attack=1 comp_release=60 comp_makeup=10 comp_knee=0 "
      "comp_mix=40 comp_drive=6" },
    { "Lo-Fi Breakbeat",
      "b1_shape=2 b1_freq=120 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=1 b2_shape=4 b2_freq=6000 b2_gain=0 "
      "b2_q=0.71 b2_used=1 b2_slope=1 sat_on=1 sat_bands=0 sat_mix=50 s1_style=13 s1_drive=6 s1_tone=0 "
      "s1_mix=100 s1_level=-3 s1_dyn=0 s1_fb=0 tape_on=1 tape_speed=0 tape_drive=3 tape_bump=50 tape_hf=70 "
      "tape_wow=30 tape_hiss=20 tape_mix=100 comp_on=1 comp_thresh=-24 comp_ratio=6 comp_attack=10 "
      "comp_release=100 comp_makeup=4 comp_knee=6 comp_mix=100" },
    { "Overhead Shine",
      "b1_shape=2 b1_freq=200 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=0 b2_freq=800 b2_gain=-2 b2_q=1 "
      "b2_used=1 b3_shape=0 b3_freq=3000 b3_gain=0 b3_q=1.2 b3_used=1 b3_dyn=1 b3_thresh=-28 b3_range=-4 "
      "b3_ratio=3 b3_attack=10 b3_release=120 b3_spec=0 b4_shape=3 b4_freq=9000 b4_gain=4 b4_q=0.7 b4_used=1 "
      "tape_on=1 tape_speed=2 tape_drive=0 tape_bump=30 tape_hf=10 tape_wow=3 tape_hiss=0 tape_mix=50" },
    { "Bass Weight",
      "b1_shape=2 b1_freq=30 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=1 b2_freq=90 b2_gain=3 b2_q=0.71 "
      "b2_used=1 b3_shape=0 b3_freq=250 b3_gain=-3 b3_q=1.4 b3_used=1 b4_shape=0 b4_freq=800 b4_gain=2 b4_q=1.2 "
      "b4_used=1 sat_on=1 sat_bands=1 sat_mix=100 sat_x1=150 s1_style=1 s1_drive=2 s1_tone=0 s1_mix=100 "
      "s1_level=0 s1_dyn=0 s1_fb=0 s2_style=8 s2_drive=10 s2_tone=0 s2_mix=100 s2_level=-3 s2_dyn=0 s2_fb=0 "
      "comp_on=1 comp_thresh=-20 comp_ratio=4 comp_attack=15 comp_release=100 comp_makeup=3 comp_knee=6 "
      "comp_mix=100" },
    { "Bass Growl",
      "b1_shape=2 b1_freq=35 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=0 b2_freq=1200 b2_gain=3 b2_q=1 "
      "b2_used=1 sat_on=1 sat_bands=1 sat_mix=100 sat_x1=200 s1_style=0 s1_drive=3 s1_tone=0 s1_mix=100 "
      "s1_level=0 s1_dyn=0 s1_fb=0 s2_style=7 s2_drive=18 s2_tone=-20 s2_mix=70 s2_level=-6 s2_dyn=0 s2_fb=0 "
      "comp_on=1 comp_thresh=-18 comp_ratio=4 comp_attack=10 comp_release=80 comp_makeup=2 comp_knee=6 "
      "comp_mix=100" },
    { "Rhodes Warmth",
      "b1_shape=1 b1_freq=150 b1_gain=1 b1_q=0.71 b1_used=1 b2_shape=3 b2_freq=8000 b2_gain=-2 b2_q=0.71 "
      "b2_used=1 sat_on=1 sat_bands=0 sat_mix=50 s1_style=0 s1_drive=6 s1_tone=0 s1_mix=100 s1_level=0 s1_dyn=0 "
      "s1_fb=0 tape_on=1 tape_speed=1 tape_drive=4 tape_bump=60 tape_hf=40 tape_wow=20 tape_hiss=0 tape_mix=100 "
      "character=2" },
    { "Organ Rotary Fast",
      "b1_shape=2 b1_freq=40 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=1 adt_rot=1 adt_rotall=1 adt_rotfast=1 "
      "adt_rotdepth=75 adt_rotdrive=30 adt_rothorn=50 adt_rotdist=40 sat_on=1 sat_bands=0 sat_mix=40 s1_style=8 "
      "s1_drive=6 s1_tone=0 s1_mix=100 s1_level=0 s1_dyn=0 s1_fb=0" },
    { "Organ Chorale Slow",
      "b1_shape=2 b1_freq=40 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=1 adt_rot=1 adt_rotall=1 adt_rotfast=0 "
      "adt_rotdepth=70 adt_rotdrive=15 adt_rothorn=40 adt_rotdist=35" },
    { "Piano Clarity",
      "b1_shape=2 b1_freq=40 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=1 b2_shape=0 b2_freq=300 b2_gain=-2.5 b2_q=1 "
      "b2_used=1 b3_shape=0 b3_freq=2500 b3_gain=1.5 b3_q=0.9 b3_used=1 b4_shape=3 b4_freq=10000 b4_gain=2 "
      "b4_q=0.71 b4_used=1 comp_on=1 comp_thresh=-18 comp_ratio=2 comp_attack=20 comp_release=200 "
      "comp_makeup=1.5 comp_knee=6 comp_mix=100" },
    { "Acoustic Sparkle",
      "b1_shape=2 b1_freq=80 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=0 b2_freq=200 b2_gain=-3 b2_q=1.4 "
      "b2_used=1 b3_shape=0 b3_freq=3000 b3_gain=2 b3_q=1 b3_used=1 b4_shape=3 b4_freq=12000 b4_gain=3 b4_q=0.71 "
      "b4_used=1 comp_on=1 comp_thresh=-20 comp_ratio=3 comp_attack=15 comp_release=150 comp_makeup=2 "
      "comp_knee=6 comp_mix=100" },
    { "Electric Crunch",
      "b1_shape=2 b1_freq=90 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=0 b2_freq=2000 b2_gain=3 b2_q=1 "
      "b2_used=1 b3_shape=4 b3_freq=9000 b3_gain=0 b3_q=0.71 b3_used=1 b3_slope=1 sat_on=1 sat_bands=0 "
      "sat_mix=100 s1_style=8 s1_drive=14 s1_tone=10 s1_mix=100 s1_level=-5 s1_dyn=0 s1_fb=0" },
    { "Wide Stereo Guitar",
      "b1_shape=2 b1_freq=100 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=3 b2_freq=4000 b2_gain=2 "
      "b2_q=0.71 b2_used=1 b2_place=4 adt_on=1 adt_delay=15 adt_depth=10 adt_rate=0.4 adt_spread=100 "
      "adt_level=-2 adt_tone=-10 adt_drift=20 adt_fb=0" },
    { "Clean Chorus",
      "b1_shape=2 b1_freq=90 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=1 adt_on=1 adt_delay=8 adt_depth=45 "
      "adt_rate=0.9 adt_spread=80 adt_level=-3 adt_tone=0 adt_drift=10 adt_fb=0" },
    { "Surf Spring Echo",
      "b1_shape=0 b1_freq=2000 b1_gain=3 b1_q=1 b1_used=1 sat_on=1 sat_bands=0 sat_mix=60 s1_style=1 s1_drive=6 "
      "s1_tone=0 s1_mix=100 s1_level=0 s1_dyn=0 s1_fb=0 tape_on=1 tape_speed=0 tape_drive=2 tape_bump=40 "
      "tape_hf=50 tape_wow=25 tape_hiss=0 tape_mix=100 dlf_on=1 dlf_sync=7 dlf_time=300 dlf_fb=35 dlf_mix=40 "
      "dlf_tone=-40 dlf_pp=0 dlf_spread=0 dlf_duck=0" },
    { "Ping-Pong Lead",
      "b1_shape=2 b1_freq=120 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 sat_on=1 sat_bands=0 sat_mix=100 "
      "s1_style=2 s1_drive=6 s1_tone=0 s1_mix=100 s1_level=-2 s1_dyn=0 s1_fb=0 dlf_on=1 dlf_sync=9 dlf_time=400 "
      "dlf_fb=40 dlf_mix=40 dlf_tone=-25 dlf_pp=1 dlf_spread=100 dlf_duck=50" },
    { "Gentle Master",
      "b1_shape=2 b1_freq=30 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=1 b2_freq=100 b2_gain=0.8 "
      "b2_q=0.71 b2_used=1 b3_shape=0 b3_freq=300 b3_gain=-1 b3_q=0.8 b3_used=1 b4_shape=3 b4_freq=10000 "
      "b4_gain=1.5 b4_q=0.71 b4_used=1 comp_on=1 comp_thresh=-12 comp_ratio=1.5 comp_attack=30 comp_release=300 "
      "comp_makeup=1 comp_knee=12 comp_mix=100 eq_mode=1 character=1" },
    { "Loud & Proud",
      "b1_shape=2 b1_freq=25 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=3 b2_shape=1 b2_freq=60 b2_gain=1 b2_q=0.71 "
      "b2_used=1 b3_shape=3 b3_freq=12000 b3_gain=2 b3_q=0.71 b3_used=1 sat_on=1 sat_bands=0 sat_mix=100 "
      "s1_style=4 s1_drive=4 s1_tone=0 s1_mix=100 s1_level=0 s1_dyn=0 s1_fb=0 comp_on=1 comp_thresh=-20 "
      "comp_ratio=4 comp_attack=10 comp_release=80 comp_makeup=6 comp_knee=6 comp_mix=100 comp_curve=-20 "
      "output=-1" },
    { "Vintage Tape Bus",
      "tape_on=1 tape_speed=1 tape_drive=6 tape_bump=60 tape_hf=40 tape_wow=10 tape_hiss=5 tape_mix=100 "
      "comp_on=1 comp_thresh=-16 comp_ratio=2 comp_attack=30 comp_release=400 comp_makeup=1.5 comp_knee=6 "
      "comp_mix=100 character=2" },
    { "Mid-Side Widener",
      "b1_shape=2 b1_freq=150 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b1_place=4 b2_shape=0 b2_freq=3000 "
      "b2_gain=1 b2_q=0.8 b2_used=1 b2_place=3 b3_shape=3 b3_freq=6000 b3_gain=3 b3_q=0.71 b3_used=1 b3_place=4" },
    { "Mud Remover",
      "b1_shape=2 b1_freq=30 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=2 b2_shape=0 b2_freq=250 b2_gain=0 b2_q=1 "
      "b2_used=1 b2_dyn=1 b2_thresh=-30 b2_range=-5 b2_ratio=3 b2_attack=10 b2_release=120 b2_spec=1 b3_shape=0 "
      "b3_freq=500 b3_gain=-2 b3_q=0.8 b3_used=1" },
    { "Linear Phase Master",
      "b1_shape=2 b1_freq=20 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=5 b2_shape=0 b2_freq=2500 b2_gain=-1 "
      "b2_q=0.7 b2_used=1 b3_shape=3 b3_freq=12000 b3_gain=1.5 b3_q=0.6 b3_used=1 eq_mode=2 lp_res=2" },
    { "Telephone",
      "b1_shape=2 b1_freq=500 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=5 b2_shape=4 b2_freq=3000 b2_gain=0 "
      "b2_q=0.71 b2_used=1 b2_slope=5 b3_shape=0 b3_freq=1500 b3_gain=6 b3_q=1.2 b3_used=1 sat_on=1 sat_bands=0 "
      "sat_mix=100 s1_style=5 s1_drive=10 s1_tone=0 s1_mix=100 s1_level=-6 s1_dyn=0 s1_fb=0" },
    { "Auto-Wah",
      "b1_shape=2 b1_freq=150 b1_gain=0 b1_q=0.71 b1_used=1 b1_slope=1 b2_shape=0 b2_freq=500 b2_gain=12 b2_q=4 "
      "b2_used=1 m1_type=1 m1_shape=0 m1_rate=1 m1_sync=0 m1_attack=5 m1_release=150 m1_sens=6 r1_src=1 r1_dst=3 "
      "r1_amt=30 output=-6" },
    { "Filter Sweep",
      "b1_shape=4 b1_freq=1500 b1_gain=0 b1_q=2.5 b1_used=1 b1_slope=3 m1_type=0 m1_shape=0 m1_rate=0.25 "
      "m1_sync=3 r1_src=1 r1_dst=0 r1_amt=25" },
    { "Tremolo Pulse",
      "m1_type=0 m1_shape=1 m1_rate=4 m1_sync=6 r1_src=1 r1_dst=114 r1_amt=15" },
    { "Space Echo",
      "tape_on=1 tape_speed=0 tape_drive=6 tape_bump=50 tape_hf=60 tape_wow=35 tape_hiss=10 tape_mix=100 "
      "dlf_on=1 dlf_sync=10 dlf_time=450 dlf_fb=60 dlf_mix=45 dlf_tone=-45 dlf_pp=0 dlf_spread=60 dlf_duck=0 "
      "m1_type=2 m1_shape=0 m1_rate=0.3 m1_sync=0 r1_src=1 r1_dst=115 r1_amt=2" },
    { "Jet Flanger",
      "adt_on=1 adt_delay=2 adt_depth=60 adt_rate=0.15 adt_spread=30 adt_level=0 adt_tone=0 adt_drift=0 "
      "adt_fb=70 adt_flip=0" },
    // clang-format on
};

juce::String categoryOfProgram(int program)
{
    static const char* const inOrder[] = { "Vocals", "Drums", "Bass & Keys", "Guitars", "Mix & Master", "Creative FX" };
    // Program 0 (Default) has no category; the rest go six to a category, for example program 13
    // gives (13 - 1) / 6 = 2, which is "Bass & Keys", and program 36 gives 5, which is "Creative
    // FX". Callers pass 0 to 36 only.
    return program == 0 ? juce::String() : juce::String(inOrder[(program - 1) / 6]);
}

// Each token is cut at its first '=', for example "b2_gain=-2.5" becomes ("b2_gain", -2.5). A
// token without '=' keeps its whole text as the identifier and reads as 0, because the part after
// a missing '=' is empty.
Pairs parsePairs(const char* text)
{
    Pairs pairs;
    for (const auto& token : juce::StringArray::fromTokens(text, " ", ""))
        pairs.emplace_back(token.upToFirstOccurrenceOf("=", false, false),
                           token.fromFirstOccurrenceOf("=", false, false).getFloatValue());
    return pairs;
}

// Keeps only parameters that are RangedAudioParameter, since the tests need their paramID, default
// value and range; any other kind is skipped.
std::vector<juce::RangedAudioParameter*> rangedParameters(juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            result.push_back(ranged);
    return result;
}

float plainOf(const juce::RangedAudioParameter& p)
{
    // getValue is normalised to 0..1; convertFrom0to1 maps it back into the parameter's own units,
    // such as Hz or dB.
    return p.convertFrom0to1(p.getValue());
}

void setPlain(ResonidaProcessor& processor, const char* id, float plain)
{
    auto* p = processor.apvts.getParameter(id);
    // ASSERT_NE in a void helper returns only from this helper on failure, so the calling test
    // continues with the parameter unchanged.
    ASSERT_NE(p, nullptr) << id;
    // Notifies the host, so a HostRecorder already attached would record this change; tests attach
    // theirs afterwards when set-up changes should not count.
    p->setValueNotifyingHost(p->convertTo0to1(plain));
}

// Wraps arbitrary pairs, including repeated or unknown identifiers, so applyPreset can be fed
// inputs that no factory preset contains.
rd::Preset presetOf(Pairs pairs)
{
    rd::Preset preset;
    preset.name = "Test";
    preset.values = std::move(pairs);
    return preset;
}
} // namespace

//==============================================================================
TEST(FactoryPresets, ListThirtySevenProgramsByCategory)
{
    const auto& presets = rd::factoryPresets();
    ASSERT_EQ(presets.size(), 37u);
    // The reference table leaves out Default, hence one entry fewer than the presets.
    ASSERT_EQ(std::size(expectedPresets), 36u);

    EXPECT_EQ(presets[0].name, "Default");
    EXPECT_TRUE(presets[0].category.isEmpty());
    // Default writes nothing; on its own it changes nothing on a processor still at defaults.
    EXPECT_TRUE(presets[0].values.empty());

    for (int i = 1; i < 37; ++i)
    {
        EXPECT_EQ(presets[(size_t) i].name, expectedPresets[i - 1].name) << i;
        EXPECT_EQ(presets[(size_t) i].category, categoryOfProgram(i)) << i;
    }
    // Each call returns the same table object, so references taken earlier stay valid.
    EXPECT_EQ(&rd::factoryPresets(), &presets);
}

TEST(FactoryPresets, WriteTheirPairsInOrder)
{
    const auto& presets = rd::factoryPresets();
    ASSERT_EQ(presets.size(), 37u);

    // Starts at 1 because Default has no pairs to compare.
    for (size_t i = 1; i < presets.size(); ++i)
    {
        const auto expected = parsePairs(expectedPresets[i - 1].pairs);
        const auto& actual = presets[i].values;
        // Asserted rather than expected, so that the loop below never indexes past the shorter
        // list.
        ASSERT_EQ(actual.size(), expected.size()) << presets[i].name;
        for (size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_EQ(actual[k].first, expected[k].first) << presets[i].name << " pair " << k;
            // EXPECT_FLOAT_EQ allows a few units in the last place, so a value parsed from text
            // such as "0.71" matches the float written in code.
            EXPECT_FLOAT_EQ(actual[k].second, expected[k].second) << presets[i].name << " " << expected[k].first;
        }
    }
}

TEST(FactoryPresets, NameEachExistingParameterOnceWithinItsRange)
{
    ResonidaProcessor processor;
    for (const auto& preset : rd::factoryPresets())
    {
        std::set<juce::String> seen;
        for (const auto& [id, value] : preset.values)
        {
            // insert reports false for an identifier already seen, which flags a repeat within one
            // preset.
            EXPECT_TRUE(seen.insert(id).second) << preset.name << " repeats " << id;
            auto* p = processor.apvts.getParameter(id);
            // Asserted because the range check below dereferences the parameter.
            ASSERT_NE(p, nullptr) << preset.name << " names " << id;
            const auto& range = p->getNormalisableRange();
            // The range is compared in plain units, the same units the preset values use.
            EXPECT_GE(value, range.start) << preset.name << " " << id;
            EXPECT_LE(value, range.end) << preset.name << " " << id;
        }
    }
}

TEST(FactoryPresets, AppliedToAFreshProcessorGiveExactlyTheirValues)
{
    const auto& presets = rd::factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // A fresh processor for each preset, so every comparison starts from all defaults and
        // presets cannot affect one another.
        ResonidaProcessor processor;
        rd::applyPreset(processor.apvts, presets[i]);

        std::map<juce::String, float> expected;
        // For Default the map stays empty, so every parameter must be left at its default.
        if (i > 0)
            for (const auto& [id, value] : parsePairs(expectedPresets[i - 1].pairs))
                expected[id] = value;

        for (auto* p : rangedParameters(processor))
        {
            const auto found = expected.find(p->paramID);
            if (found == expected.end())
            {
                // Parameters the preset does not name must stay at exactly their default
                // normalised value.
                EXPECT_EQ(p->getValue(), p->getDefaultValue()) << presets[i].name << " " << p->paramID;
                continue;
            }
            // A relative tolerance with a floor of one: a value of 12000 allows 1.2 and a value of
            // 0.71 allows 0.0001, covering rounding through the 0..1 normalisation.
            const float tolerance = 1.0e-4f * std::max(1.0f, std::abs(found->second));
            EXPECT_NEAR(plainOf(*p), found->second, tolerance) << presets[i].name << " " << p->paramID;
        }
    }
}

//==============================================================================
TEST(PresetBuilder, MapsCutSlopesToTheirItems)
{
    // Slopes in dB per octave paired with the slope item they should produce; -1 marks a slope
    // with no item (6, 72 and 96), for which no slope pair is written.
    const std::pair<int, int> cases[] = { { 6, -1 }, { 12, 1 }, { 18, 2 }, { 24, 3 },
                                          { 36, 4 }, { 48, 5 }, { 72, -1 }, { 96, -1 } };
    for (const auto& [dbPerOctave, item] : cases)
    {
        // The arguments are category and name, as the Make tests below show.
        rd::Make make("", "cut");
        make.cut(rd::Shape::highCut, 5000, dbPerOctave, 0.7f);
        const auto& values = make.preset.values;
        // A cut writes shape, frequency, gain, Q and in-use flag, followed by the slope only when
        // one can be mapped, giving five or six pairs.
        ASSERT_EQ(values.size(), item < 0 ? 5u : 6u) << dbPerOctave;
        EXPECT_EQ(values[0].first, "b1_shape");
        EXPECT_EQ(values[0].second, (float) rd::Shape::highCut);
        EXPECT_EQ(values[2].second, 0.0f) << "a cut has no gain";
        if (item >= 0)
        {
            EXPECT_EQ(values[5].first, "b1_slope");
            EXPECT_EQ(values[5].second, (float) item);
        }
    }
}

TEST(PresetBuilder, BandOperationsFollowTheCurrentBand)
{
    rd::Make make("Cat", "Bands");
    EXPECT_EQ(make.preset.category, "Cat");
    EXPECT_EQ(make.bandIndex, -1);

    // Before the first band there is no band 0 to write to.
    make.place(rd::Placement::mid);
    ASSERT_EQ(make.preset.values.size(), 1u);
    EXPECT_EQ(make.preset.values[0].first, "b0_place");

    // Each eq call moves on to the next band, so after two calls bandIndex is 1 and its
    // identifiers use "b2_"; dynamic writes to that band, and its final true argument becomes
    // b2_spec = 1.
    make.eq(rd::Shape::bell, 100, 1, 1).eq(rd::Shape::lowShelf, 200, 2, 0.5f).dynamic(-20, -3, 2, 5, 50, true);
    EXPECT_EQ(make.bandIndex, 1);
    const auto& last = make.preset.values.back();
    EXPECT_EQ(last.first, "b2_spec");
    EXPECT_EQ(last.second, 1.0f);

    // A null category gives an empty one, as Default has.
    rd::Make noCategory(nullptr, "Default");
    EXPECT_TRUE(noCategory.preset.category.isEmpty());
}

TEST(PresetBuilder, LooksStylesUpExactly)
{
    rd::Make make("", "styles");
    make.satBand(0, "Overdrive", 1, 0, 100, 0, 0, 0)
        .satBand(1, "overdrive", 1, 0, 100, 0, 0, 0)
        .satBand(2, "Brit Desk 70s", 1, 0, 100, 0, 0, 0);
    const auto& v = make.preset.values;
    // Each satBand writes seven pairs (style, drive, tone, mix, level, dyn, fb), so three bands
    // give 21, and band index 0 writes identifiers with "s1_".
    ASSERT_EQ(v.size(), 21u);
    EXPECT_EQ(v[0].first, "s1_style");
    EXPECT_EQ(v[0].second, 8.0f);
    EXPECT_EQ(v[7].first, "s2_style");
    // The style name lookup is exact and case-sensitive: "overdrive" finds nothing and is still
    // written as -1, which applyPreset later clamps to the bottom of the range.
    EXPECT_EQ(v[7].second, -1.0f);
    EXPECT_EQ(v[14].second, 16.0f);
}

TEST(PresetBuilder, SkipsRoutesToUnknownTargetsWithoutUsingTheirNumber)
{
    rd::Make make("", "routes");
    // Routes to b1_used and to an unknown name are dropped; only output and dlf_time resolve to
    // targets.
    make.route(1, "b1_used", 50).route(1, "output", 15).route(1, "nothing", 5).route(1, "dlf_time", 2);
    // routeIndex counts only the routes actually written, so a dropped route does not take an r
    // number and dlf_time becomes r2, not r4.
    EXPECT_EQ(make.routeIndex, 2);

    const Pairs expected = { { "r1_src", 1.0f }, { "r1_dst", (float) rd::outputTarget }, { "r1_amt", 15.0f },
                             { "r2_src", 1.0f }, { "r2_dst", (float) rd::firstDelayTarget }, { "r2_amt", 2.0f } };
    EXPECT_EQ(make.preset.values, expected);
}

TEST(PresetBuilder, WritesCrossoversInOrder)
{
    rd::Make make("", "sat");
    // The arguments are band count, crossover frequencies and mix.
    make.saturation(3, { 150, 2000 }, 80);
    // The bands item is one less than the band count (3 bands give 2), and crossovers follow the
    // mix in the order given.
    const Pairs expected = { { "sat_on", 1.0f }, { "sat_bands", 2.0f }, { "sat_mix", 80.0f },
                             { "sat_x1", 150.0f }, { "sat_x2", 2000.0f } };
    EXPECT_EQ(make.preset.values, expected);
}

//==============================================================================
TEST(ApplyPreset, DefaultOnAFreshProcessorTellsTheHostNothing)
{
    ResonidaProcessor processor;
    rdtest::HostRecorder host(processor);
    rd::applyPreset(processor.apvts, rd::factoryPresets()[0]);
    // Every parameter of a fresh processor already holds its default, so applying Default produces
    // no gestures at all; only differing values reach the host.
    EXPECT_TRUE(host.events.empty());
}

TEST(ApplyPreset, WrapsEachChangedParameterInItsOwnGestureAndSwitchesBandsInLast)
{
    ResonidaProcessor processor;
    // Bass Weight uses four bands, so band 7 being on beforehand tests that applying the preset
    // switches unused bands off.
    setPlain(processor, "b7_used", 1);  // in use before, out of use after
    setPlain(processor, "comp_ratio", 4); // already what the preset writes
    setPlain(processor, "b1_freq", 30);   // likewise

    // Normalised values before the preset, used afterwards to tell which parameters really
    // changed.
    std::map<juce::String, float> before;
    for (auto* p : rangedParameters(processor))
        before[p->paramID] = p->getValue();

    // Attached after the set-up, so the three setPlain changes are not recorded.
    rdtest::HostRecorder host(processor);
    // Index 13 is Bass Weight, the thirteenth entry of the reference table.
    const auto& preset = rd::factoryPresets()[13]; // "Bass Weight", four bands
    rd::applyPreset(processor.apvts, preset);

    std::set<juce::String> changed;
    for (auto* p : rangedParameters(processor))
        if (p->getValue() != before[p->paramID])
            changed.insert(p->paramID);

    // Each changed parameter produces exactly three events: begin, change, end, all for the same
    // index.
    ASSERT_EQ(host.events.size() % 3, 0u);
    std::vector<juce::String> order;
    for (size_t e = 0; e < host.events.size(); e += 3)
    {
        const int index = host.events[e].index;
        EXPECT_EQ(host.events[e].kind, rdtest::HostRecorder::Kind::begin);
        EXPECT_EQ(host.events[e + 1].kind, rdtest::HostRecorder::Kind::change);
        EXPECT_EQ(host.events[e + 2].kind, rdtest::HostRecorder::Kind::end);
        EXPECT_EQ(host.events[e + 1].index, index);
        EXPECT_EQ(host.events[e + 2].index, index);
        order.push_back(host.idOf(index));
    }

    EXPECT_EQ(std::set<juce::String>(order.begin(), order.end()), changed);
    // Equal sizes on top of equal sets mean no parameter got more than one gesture.
    EXPECT_EQ(order.size(), changed.size()) << "one gesture per parameter";
    EXPECT_EQ(changed.count("comp_ratio"), 0u);
    EXPECT_EQ(changed.count("b1_freq"), 0u);

    const std::vector<juce::String> switchesLast = { "b1_used", "b2_used", "b3_used", "b4_used", "b7_used" };
    ASSERT_GE(order.size(), switchesLast.size());
    // The in-use flags come last and in band order, both those switched on (bands 1 to 4) and the
    // one switched off (band 7).
    EXPECT_EQ(std::vector<juce::String>(order.end() - 5, order.end()), switchesLast);

    // All 24 bands are checked: those with an index below 4 are in use and every other band is
    // off.
    for (int band = 0; band < 24; ++band)
        EXPECT_EQ(processor.apvts.getRawParameterValue(rd::bandParamID(band, "used"))->load(), band < 4 ? 1.0f : 0.0f);
}

TEST(ApplyPreset, ApplyingTheSamePresetAgainChangesNothing)
{
    ResonidaProcessor processor;
    // Index 26 is Loud & Proud; the first application happens before the recorder is attached.
    rd::applyPreset(processor.apvts, rd::factoryPresets()[26]);
    rdtest::HostRecorder host(processor);
    // Every value already matches, so the second application sends nothing to the host.
    rd::applyPreset(processor.apvts, rd::factoryPresets()[26]);
    EXPECT_TRUE(host.events.empty());
}

TEST(ApplyPreset, LeavesTheAnalyzerAlone)
{
    ResonidaProcessor processor;
    auto* analyzer = processor.apvts.getParameter("analyzer");
    for (const float value : { 0.0f, 1.0f })
    {
        analyzer->setValueNotifyingHost(value);
        // Programs 0, 1 and 34 cover Default, which resets unnamed parameters, and two other
        // presets; none of them may touch the analyzer, whichever value it holds.
        for (const int program : { 0, 1, 34 })
        {
            rd::applyPreset(processor.apvts, rd::factoryPresets()[(size_t) program]);
            EXPECT_EQ(analyzer->getValue(), value) << program;
        }
    }
}

TEST(ApplyPreset, TakesTheFirstValueOfARepeatedIdentifierAndIgnoresUnknownOnes)
{
    ResonidaProcessor processor;
    rdtest::HostRecorder host(processor);
    // Only the first output entry counts, and of all five pairs only output reaches the host, so
    // the unknown and repeated entries change nothing.
    rd::applyPreset(processor.apvts, presetOf({ { "output", -3.0f },
                                                { "nothing", 1.0f },
                                                { "b25_freq", 100.0f },
                                                { "b0_place", 3.0f },
                                                { "output", 5.0f } }));
    EXPECT_EQ(processor.apvts.getRawParameterValue("output")->load(), -3.0f);
    EXPECT_EQ(host.changedIds(), std::set<juce::String>({ "output" }));
}

TEST(ApplyPreset, ClampsOutOfRangeValuesAndDefaultsNonFiniteOnes)
{
    ResonidaProcessor processor;
    // b2_gain starts away from its default, so resetting it to default on NaN shows up as a
    // change.
    setPlain(processor, "b2_gain", 6);
    auto* freq = processor.apvts.getParameter("b1_freq");
    auto* gain = processor.apvts.getParameter("b2_gain");
    auto* style = processor.apvts.getParameter("s1_style");

    rd::applyPreset(processor.apvts, presetOf({ { "b1_freq", 1.0e9f },
                                                { "b2_gain", std::numeric_limits<float>::quiet_NaN() },
                                                { "s1_style", -1.0f } }));
    // A frequency far above the range clamps to its top, normalised 1.
    EXPECT_EQ(freq->getValue(), 1.0f);
    EXPECT_EQ(gain->getValue(), gain->getDefaultValue());
    // A style of -1 clamps to the bottom of the range, normalised 0.
    EXPECT_EQ(style->getValue(), 0.0f);
    EXPECT_TRUE(std::isfinite(processor.apvts.getRawParameterValue("b2_gain")->load()));
}

//==============================================================================
TEST(Programs, AreTheFactoryPresetsByName)
{
    ResonidaProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 37);

    // Names are "Category - Name", with Default on its own; indices outside 0 to 36, including
    // INT_MIN, give an empty string.
    const std::pair<int, const char*> names[] = { { 0, "Default" },
                                                  { 1, "Vocals - Vocal Polish" },
                                                  { 13, "Bass & Keys - Bass Weight" },
                                                  { 26, "Mix & Master - Loud & Proud" },
                                                  { 36, "Creative FX - Jet Flanger" },
                                                  { 37, "" },
                                                  { -1, "" },
                                                  { std::numeric_limits<int>::min(), "" } };
    for (const auto& [index, name] : names)
        EXPECT_EQ(processor.getProgramName(index), name) << index;
}

TEST(Programs, HostSelectionSkipsTheCurrentProgramWhileThePresetBarReapplies)
{
    ResonidaProcessor processor;
    auto* output = processor.apvts.getParameter("output");
    EXPECT_EQ(processor.getCurrentProgram(), 0);

    processor.setCurrentProgram(32); // "Auto-Wah" writes output -6
    EXPECT_EQ(processor.getCurrentProgram(), 32);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("output")->load(), -6.0f);

    output->setValueNotifyingHost(output->convertTo0to1(3.0f));
    // Selecting the program already current does nothing, so the manual output of 3 survives.
    processor.setCurrentProgram(32);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("output")->load(), 3.0f);

    // loadPreset applies even when the index is current, restoring -6.
    processor.loadPreset(32);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("output")->load(), -6.0f);
    EXPECT_EQ(processor.getCurrentProgram(), 32);

    processor.setCurrentProgram(0);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // Selecting Default resets output to its default, because Default counts as a change of
    // program here.
    EXPECT_EQ(output->getValue(), output->getDefaultValue());
}

TEST(Programs, IgnoreIndicesOutOfRange)
{
    ResonidaProcessor processor;
    processor.loadPreset(5);
    setPlain(processor, "output", 2);
    rdtest::HostRecorder host(processor);

    // Covers just past each end, a large index and INT_MIN, for both setCurrentProgram and
    // loadPreset.
    for (const int index : { -1, 37, 1000, std::numeric_limits<int>::min() })
    {
        processor.setCurrentProgram(index);
        processor.loadPreset(index);
    }
    EXPECT_EQ(processor.getCurrentProgram(), 5);
    // Out-of-range indices neither move the program from 5 nor send anything to the host, and the
    // manual output of 2 survives.
    EXPECT_TRUE(host.events.empty());
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("output")->load(), 2.0f);
}
