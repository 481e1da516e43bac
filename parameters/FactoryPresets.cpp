/*
 * Builds the list of factory presets, in display order. Each preset starts as a Make with a
 * category and a name and gets its settings through chained builder calls. It may then get extra
 * raw parameter pairs through direct before keep copies its Preset into the result. Presets
 * without raw pairs are built and kept in one expression. The others use a named Make in its own
 * block, so that direct can run between building and keeping. The numbers handed to direct are raw
 * parameter values, such as -55 for the expander threshold in decibels.
 */
#include "parameters/PresetBuilder.h"

namespace rd
{
namespace
{
    // Parameters that no builder operation covers are written as plain pairs.
    void direct(Make& make, const char* paramID, float value)
    {
        // The pair is appended after whatever the builder calls already added, so the order of the
        // values follows the order of calls on the Make.
        make.preset.values.emplace_back(paramID, value);
    }

    // These are short aliases for the same Shape enumerators, so that the long preset chains below
    // stay readable.
    constexpr auto bell = Shape::bell;
    constexpr auto lowShelf = Shape::lowShelf;
    constexpr auto lowCut = Shape::lowCut;
    constexpr auto highShelf = Shape::highShelf;
    constexpr auto highCut = Shape::highCut;

    // Item indices used below, with their texts.
    constexpr int echoFree = 0, echoEighth = 6, echoDottedEighth = 7, echoQuarter = 9, echoDottedQuarter = 10;
    // These constants are positions in their choice lists. If one of those lists is reordered,
    // every preset below selects a different item unless these values change with it.
    constexpr int tape7ips = 0, tape15ips = 1, tape30ips = 2;
    constexpr int lfo = 0, envelopeFollower = 1, randomSource = 2;
    constexpr int sine = 0, triangle = 1;
    constexpr int syncFree = 0, syncOneBar = 3, syncEighth = 6;
    // modulator1 is the zero-based modulator number passed to source. fromModulator1 is a route
    // source item, where item 0 means no source, so item 1 is the first modulator.
    constexpr int modulator1 = 0, fromModulator1 = 1;
} // namespace

// Every call builds and returns a fresh vector in one pass, grouped by category in the order the
// categories appear below.
std::vector<Preset> makePresets()
{
    std::vector<Preset> presets;
    // There are exactly 37 keep calls below, so this reserve avoids any reallocation. Adding a
    // preset without raising the number only costs one regrowth.
    presets.reserve(37);

    // keep copies the Preset out of the Make. A temporary Make at the end of a chained expression
    // can therefore be passed straight in, and a named Make can be dropped when its block ends.
    auto keep = [&presets](const Make& make) { presets.push_back(make.preset); };

    // The default preset has a null category and gets no builder or direct calls, so it holds only
    // what the Make constructor puts into it.
    keep(Make(nullptr, "Default"));

    // Vocals
    keep(Make("Vocals", "Vocal Polish")
             .cut(lowCut, 90, 18, 0.71f)
             .eq(bell, 250, -2, 1.2f)
             .eq(bell, 3200, 0, 1.4f)
             .dynamic(-28, -4, 3, 10, 120, false)
             .eq(bell, 7000, 0, 3)
             .dynamic(-30, -6, 4, 1, 60, true)
             .eq(highShelf, 12000, 3, 0.71f)
             .comp(-20, 3, 8, 120, 3, 6, 100));

    keep(Make("Vocals", "Airy Pop Vocal")
             .cut(lowCut, 100, 24, 0.71f)
             .eq(bell, 300, -3, 1)
             .eq(bell, 4800, 0, 1.6f)
             .dynamic(-30, -5, 3, 10, 120, false)
             .eq(highShelf, 10000, 5, 0.6f)
             .comp(-22, 4, 5, 100, 4, 6, 100)
             .adt(12, 15, 0.5f, 70, -12, -15, 25, 0)
             .echo(echoEighth, 250, 20, 15, -30, false, 40, 60));

    {
        // A named Make is needed here because the expander settings have no builder operation and
        // must be added with direct before keep.
        Make make("Vocals", "Podcast Voice");
        make.cut(lowCut, 80, 24, 0.71f)
            .eq(lowShelf, 150, 1.5f, 0.71f)
            .eq(bell, 400, -2.5f, 1.2f)
            .eq(bell, 3000, 2, 1)
            .eq(bell, 6500, 0, 3)
            .dynamic(-32, -6, 4, 1, 60, true)
            .comp(-24, 4, 5, 80, 6, 6, 100);
        // -55 dB and a ratio of 2 both lie inside the ranges addCompressor gives these parameters:
        // -90 to -20 dB and 1 to 8.
        direct(make, "comp_ethresh", -55);
        direct(make, "comp_eratio", 2);
        keep(make);
    }

    keep(Make("Vocals", "Radio Voice")
             .cut(lowCut, 400, 24, 0.71f)
             .cut(highCut, 3500, 24, 0.71f)
             .eq(bell, 1500, 5, 1.4f)
             .saturation(1, {}, 100)
             .satBand(0, "Overdrive", 12, 0, 100, -4, 0, 0)
             .comp(-24, 6, 3, 60, 4, 6, 100));

    keep(Make("Vocals", "Double-Tracked Vox")
             .cut(lowCut, 100, 18, 0.71f)
             .eq(highShelf, 9000, 2, 0.71f)
             .adt(22, 30, 0.6f, 90, -4, -15, 30, 0)
             .comp(-20, 3, 10, 150, 2, 6, 100));

    keep(Make("Vocals", "Slapback Rock Vox")
             .cut(lowCut, 120, 18, 0.71f)
             .eq(bell, 2500, 3, 1)
             .saturation(1, {}, 100)
             .satBand(0, "Tape", 9, 0, 100, -2, 0, 0)
             .echo(echoFree, 110, 5, 35, -30, false, 0, 0)
             .comp(-20, 4, 5, 100, 3, 6, 100));

    // Drums
    {
        Make make("Drums", "Kick Punch");
        make.cut(lowCut, 30, 24, 0.71f)
            .eq(bell, 60, 4, 1.2f)
            .eq(bell, 350, -5, 1.4f)
            .eq(bell, 4000, 4, 1.5f)
            .comp(-18, 4, 20, 80, 2, 6, 100);
        // comp_ashape is a choice parameter, so the raw value 2 is an item index into
        // compShapeNames.
        direct(make, "comp_ashape", 2); // "Punchy"
        keep(make);
    }

    keep(Make("Drums", "Snare Crack")
             .cut(lowCut, 80, 18, 0.71f)
             .eq(bell, 200, 3, 1.4f)
             .eq(bell, 900, -3, 2)
             .eq(bell, 5000, 4, 1)
             .saturation(1, {}, 100)
             .satBand(0, "Transformer", 8, 0, 100, -2, 0, 0)
             .comp(-20, 5, 10, 90, 3, 6, 100));

    {
        Make make("Drums", "Drum Bus Glue");
        make.eq(lowShelf, 80, 1.5f, 0.71f)
            .eq(highShelf, 10000, 1.5f, 0.71f)
            .saturation(1, {}, 60)
            .satBand(0, "Brit Console", 6, 0, 100, 0, 0, 0)
            .comp(-16, 2, 30, 200, 2, 6, 100);
        direct(make, "character", 1); // "Subtle"
        keep(make);
    }

    {
        Make make("Drums", "Room Smash");
        make.eq(bell, 400, -3, 1)
            .eq(highShelf, 8000, 3, 0.71f)
            .saturation(1, {}, 30)
            .satBand(0, "Hard Clip", 6, 0, 100, 0, 0, 0)
            .comp(-35, 20, 1, 60, 10, 0, 40);
        // 6 dB lies within the -12 to 24 dB range of comp_drive.
        direct(make, "comp_drive", 6);
        keep(make);
    }

    keep(Make("Drums", "Lo-Fi Breakbeat")
             .cut(lowCut, 120, 12, 0.71f)
             .cut(highCut, 6000, 12, 0.71f)
             .saturation(1, {}, 50)
             .satBand(0, "Bit Crush", 6, 0, 100, -3, 0, 0)
             .tape(tape7ips, 3, 50, 70, 30, 20, 100)
             .comp(-24, 6, 10, 100, 4, 6, 100));

    keep(Make("Drums", "Overhead Shine")
             .cut(lowCut, 200, 18, 0.71f)
             .eq(bell, 800, -2, 1)
             .eq(bell, 3000, 0, 1.2f)
             .dynamic(-28, -4, 3, 10, 120, false)
             .eq(highShelf, 9000, 4, 0.7f)
             .tape(tape30ips, 0, 30, 10, 3, 0, 50));

    // Bass & Keys
    keep(Make("Bass & Keys", "Bass Weight")
             .cut(lowCut, 30, 24, 0.71f)
             .eq(lowShelf, 90, 3, 0.71f)
             .eq(bell, 250, -3, 1.4f)
             .eq(bell, 800, 2, 1.2f)
             .saturation(2, { 150 }, 100)
             .satBand(0, "Clean Tube", 2, 0, 100, 0, 0, 0)
             .satBand(1, "Overdrive", 10, 0, 100, -3, 0, 0)
             .comp(-20, 4, 15, 100, 3, 6, 100));

    // As in Bass Weight, the brace list given to saturation holds one value fewer than its first
    // argument, and satBand indices run from 0 to that argument minus one. Here the argument is 2,
    // the list holds one value of 200, and bands 0 and 1 are set.
    keep(Make("Bass & Keys", "Bass Growl")
             .cut(lowCut, 35, 24, 0.71f)
             .eq(bell, 1200, 3, 1)
             .saturation(2, { 200 }, 100)
             .satBand(0, "Warm Tube", 3, 0, 100, 0, 0, 0)
             .satBand(1, "Fuzz", 18, -20, 70, -6, 0, 0)
             .comp(-18, 4, 10, 80, 2, 6, 100));

    {
        Make make("Bass & Keys", "Rhodes Warmth");
        make.eq(lowShelf, 150, 1, 0.71f)
            .eq(highShelf, 8000, -2, 0.71f)
            .saturation(1, {}, 50)
            .satBand(0, "Warm Tube", 6, 0, 100, 0, 0, 0)
            .tape(tape15ips, 4, 60, 40, 20, 0, 100);
        direct(make, "character", 2); // "Warm"
        keep(make);
    }

    keep(Make("Bass & Keys", "Organ Rotary Fast")
             .cut(lowCut, 40, 12, 0.71f)
             .rotary(true, 75, 30, 50, 40)
             .saturation(1, {}, 40)
             .satBand(0, "Overdrive", 6, 0, 100, 0, 0, 0));

    keep(Make("Bass & Keys", "Organ Chorale Slow")
             .cut(lowCut, 40, 12, 0.71f)
             .rotary(false, 70, 15, 40, 35));

    keep(Make("Bass & Keys", "Piano Clarity")
             .cut(lowCut, 40, 12, 0.71f)
             .eq(bell, 300, -2.5f, 1)
             .eq(bell, 2500, 1.5f, 0.9f)
             .eq(highShelf, 10000, 2, 0.71f)
             .comp(-18, 2, 20, 200, 1.5f, 6, 100));

    // Guitars
    keep(Make("Guitars", "Acoustic Sparkle")
             .cut(lowCut, 80, 18, 0.71f)
             .eq(bell, 200, -3, 1.4f)
             .eq(bell, 3000, 2, 1)
             .eq(highShelf, 12000, 3, 0.71f)
             .comp(-20, 3, 15, 150, 2, 6, 100));

    keep(Make("Guitars", "Electric Crunch")
             .cut(lowCut, 90, 18, 0.71f)
             .eq(bell, 2000, 3, 1)
             .cut(highCut, 9000, 12, 0.71f)
             .saturation(1, {}, 100)
             .satBand(0, "Overdrive", 14, 10, 100, -5, 0, 0));

    keep(Make("Guitars", "Wide Stereo Guitar")
             .cut(lowCut, 100, 18, 0.71f)
             .eq(highShelf, 4000, 2, 0.71f)
             .place(Placement::side)
             .adt(15, 10, 0.4f, 100, -2, -10, 20, 0));

    keep(Make("Guitars", "Clean Chorus")
             .cut(lowCut, 90, 12, 0.71f)
             .adt(8, 45, 0.9f, 80, -3, 0, 10, 0));

    keep(Make("Guitars", "Surf Spring Echo")
             .eq(bell, 2000, 3, 1)
             .saturation(1, {}, 60)
             .satBand(0, "Clean Tube", 6, 0, 100, 0, 0, 0)
             .tape(tape7ips, 2, 40, 50, 25, 0, 100)
             .echo(echoDottedEighth, 300, 35, 40, -40, false, 0, 0));

    keep(Make("Guitars", "Ping-Pong Lead")
             .cut(lowCut, 120, 18, 0.71f)
             .saturation(1, {}, 100)
             .satBand(0, "Tape", 6, 0, 100, -2, 0, 0)
             .echo(echoQuarter, 400, 40, 40, -25, true, 100, 50));

    // Mix & Master
    {
        Make make("Mix & Master", "Gentle Master");
        make.cut(lowCut, 30, 24, 0.71f)
            .eq(lowShelf, 100, 0.8f, 0.71f)
            .eq(bell, 300, -1, 0.8f)
            .eq(highShelf, 10000, 1.5f, 0.71f)
            .comp(-12, 1.5f, 30, 300, 1, 12, 100);
        // eq_mode has no builder call, so it is written raw, as an item index.
        direct(make, "eq_mode", 1);   // "Natural Phase"
        direct(make, "character", 1); // "Subtle"
        keep(make);
    }

    {
        Make make("Mix & Master", "Loud & Proud");
        make.cut(lowCut, 25, 24, 0.71f)
            .eq(lowShelf, 60, 1, 0.71f)
            .eq(highShelf, 12000, 2, 0.71f)
            .saturation(1, {}, 100)
            .satBand(0, "Soft Clip", 4, 0, 100, 0, 0, 0)
            .comp(-20, 4, 10, 80, 6, 6, 100);
        // -20 sits a fifth of the way from 0 toward the -100 end of the comp_curve range.
        direct(make, "comp_curve", -20);
        direct(make, "output", -1);
        keep(make);
    }

    {
        Make make("Mix & Master", "Vintage Tape Bus");
        make.tape(tape15ips, 6, 60, 40, 10, 5, 100)
            .comp(-16, 2, 30, 400, 1.5f, 6, 100);
        direct(make, "character", 2); // "Warm"
        keep(make);
    }

    keep(Make("Mix & Master", "Mid-Side Widener")
             .cut(lowCut, 150, 18, 0.71f)
             .place(Placement::side)
             .eq(bell, 3000, 1, 0.8f)
             .place(Placement::mid)
             .eq(highShelf, 6000, 3, 0.71f)
             .place(Placement::side));

    keep(Make("Mix & Master", "Mud Remover")
             .cut(lowCut, 30, 18, 0.71f)
             .eq(bell, 250, 0, 1)
             .dynamic(-30, -5, 3, 10, 120, true)
             .eq(bell, 500, -2, 0.8f));

    {
        Make make("Mix & Master", "Linear Phase Master");
        make.cut(lowCut, 20, 48, 0.71f)
            .eq(bell, 2500, -1, 0.7f)
            .eq(highShelf, 12000, 1.5f, 0.6f);
        direct(make, "eq_mode", 2); // "Linear Phase"
        direct(make, "lp_res", 2);  // "High"
        keep(make);
    }

    // Creative FX
    keep(Make("Creative FX", "Telephone")
             .cut(lowCut, 500, 48, 0.71f)
             .cut(highCut, 3000, 48, 0.71f)
             .eq(bell, 1500, 6, 1.2f)
             .saturation(1, {}, 100)
             .satBand(0, "Hard Clip", 10, 0, 100, -6, 0, 0));

    {
        Make make("Creative FX", "Auto-Wah");
        make.cut(lowCut, 150, 12, 0.71f)
            .eq(bell, 500, 12, 4)
            .source(modulator1, envelopeFollower, sine, 1, syncFree);
        direct(make, "m1_attack", 5);
        direct(make, "m1_release", 150);
        direct(make, "m1_sens", 6);
        // route is called after the direct pairs, so the modulator settings come before the route
        // in the preset's values. The target is given as a string ID.
        make.route(fromModulator1, "b2_freq", 30);
        direct(make, "output", -6);
        keep(make);
    }

    keep(Make("Creative FX", "Filter Sweep")
             .cut(highCut, 1500, 24, 2.5f)
             .source(modulator1, lfo, sine, 0.25f, syncOneBar)
             .route(fromModulator1, "b1_freq", 25));

    keep(Make("Creative FX", "Tremolo Pulse")
             .source(modulator1, lfo, triangle, 4, syncEighth)
             .route(fromModulator1, "output", 15));

    keep(Make("Creative FX", "Space Echo")
             .tape(tape7ips, 6, 50, 60, 35, 10, 100)
             .echo(echoDottedQuarter, 450, 60, 45, -45, false, 60, 0)
             .source(modulator1, randomSource, sine, 0.3f, syncFree)
             .route(fromModulator1, "dlf_time", 2));

    {
        Make make("Creative FX", "Jet Flanger");
        make.adt(2, 60, 0.15f, 30, 0, 0, 0, 70);
        // adt_flip is a switch, so 0 writes it off. The pair is appended after everything the adt
        // call added.
        direct(make, "adt_flip", 0);
        keep(make);
    }

    // The vector is returned by value, so the caller owns the list.
    return presets;
}
} // namespace rd
