#pragma once

#include <array>

// What the block function derives once per host block and hands to every
// stage of the chain.
struct BlockContext
{
    int mainInputChannels = 0;  // channels of the main input bus (0 when there is none)
    int workingChannels = 0;    // the stages process only these (at most 2)
    std::array<const float*, 2> sidechain {};
    int sidechainChannels = 0;  // 0 when the host has not enabled the sidechain
    bool analyzerOn = false;
    int eqMode = 0;
    bool spectralOn = false;
    int character = 0;
    double bpm = 120.0;
    bool hasSongPosition = false;
    double songPositionQn = 0.0;
    float autoGainDb = 0.0f;
};

// One slice of at most 64 samples of the host block.
struct SubBlock
{
    std::array<float*, 2> main {};
    std::array<const float*, 2> sidechain {};
    int numMain = 0;
    int numSidechain = 0;
    int start = 0;
    int numSamples = 0;
    bool hasSongPosition = false;
    double songPositionQn = 0.0;
};
