/*
 * Drives the plug-in's editor and processor through a fixed script of steps and saves pictures
 * along the way. The constructor prepares both and builds the script; run() then performs each
 * step's action, advances simulated frames for its hold time and writes a PNG if the step has a
 * name. The frame counter is the sole clock: the audio due, the display time and the mouse event
 * times all derive from it. Steps build on one another, since the editor and the processor keep
 * their state from step to step, so their order matters.
 */
#include "SnapshotSession.h"

#include "editor/CompPanel.h"
#include "editor/TampEditor.h"
#include "params/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
namespace id = tamp::params::id;

/** The test signal's level per quarter second: loud and quiet phrases around the threshold. */
constexpr float phraseGains[] = { 0.5f, 0.05f, 0.7f, 0.12f, 0.3f, 0.02f, 0.9f, 0.08f };
// At 48 kHz a phrase is 12000 samples, exactly 55 cycles of the tone, so the gain changes at a
// zero crossing and makes no click.
constexpr double phraseSeconds = 0.25;
constexpr double toneHz = 220.0;
} // namespace

// The bus layout is set before prepareToPlay(), and the block is sized from the channel counts
// that result. If no editor or panel turns up, panel stays null and run() reports it.
SnapshotSession::SnapshotSession (const juce::File& outputDirToUse, float pixelScaleToUse)
    : outputDir (outputDirToUse), pixelScale (pixelScaleToUse)
{
    // Main stereo bus only: an external key can then be selected while none is delivered.
    auto layout = processor.getBusesLayout();
    // Input bus 1 is the external key's; bus 0 is left as it is.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    processor.setBusesLayout (layout);
    processor.prepareToPlay (sampleRate, blockSize);

    // processBlock() works in place, so one buffer must be wide enough for the inputs and for the
    // outputs.
    block.setSize (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);

    editor.reset (dynamic_cast<TampEditor*> (processor.createEditor()));
    if (editor == nullptr)
        return;

    editor->useSimulatedDisplayClock();
    editor->setVisible (true);

    // The panel belongs to the editor; the pointer kept here is valid only as long as the editor
    // lives.
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<CompPanel*> (child))
            panel = found;

    buildSteps();
}

SnapshotSession::~SnapshotSession()
{
    // The editor goes first, so that it never faces a processor whose resources are released.
    editor.reset();
    processor.releaseResources();
}

int SnapshotSession::run (const juce::String& only)
{
    if (panel == nullptr)
    {
        std::cerr << "fenmo-snapshot: the editor has no panel\n";
        return 1;
    }
    if (only.isNotEmpty()
        && std::none_of (steps.begin(), steps.end(), [&] (const Step& step) { return step.snapshotName == only; }))
    {
        std::cerr << "fenmo-snapshot: no state \"" << only << "\"\n";
        return 1;
    }

    // With a single state asked for, the steps before it still run in full, because they lead up
    // to it. Its picture is therefore the same as in a complete run.
    for (const auto& step : steps)
    {
        step.action();

        // 150 ms gives 9 frames, 8500 ms gives 510.
        const auto holdFrames = juce::roundToInt (step.holdMs * 0.001 * framesPerSecond);
        for (int i = 0; i < holdFrames; ++i)
            advanceFrame();

        if (step.snapshotName.isNotEmpty() && (only.isEmpty() || step.snapshotName == only))
            writeSnapshot (step.snapshotName);
        // The check for an empty name is needed: unnamed steps have an empty name too, and a full
        // run would otherwise stop at the first of them.
        if (only.isNotEmpty() && step.snapshotName == only)
            break;
    }

    return failures;
}

// Unnamed steps mostly undo the named one before them, so that the next state starts from a known
// view. The points are in the panel's design coordinates, which mouseEventAt() converts.
void SnapshotSession::buildSteps()
{
    const juce::Point<float> attackKnob { 656.0f, 184.0f };
    const juce::Point<float> makeupKnob { 852.0f, 184.0f };
    const juce::Point<float> setupButton { 943.0f, 52.0f };
    const juce::Point<float> sidechainButton { 390.0f, 250.0f };
    const juce::Point<float> duckTab { 161.0f, 323.0f };
    const juce::Point<float> sidechainTab { 99.0f, 323.0f };
    const juce::Point<float> duckRateQuarter { 131.0f, 362.0f }; // the "1/4" cell
    // Nearly the same spot as keySourceOff below: which control a click there reaches depends on
    // the drawer page that is open.
    const juce::Point<float> duckRateOff { 79.0f, 362.0f };
    const juce::Point<float> keySourceOn { 120.0f, 362.0f };
    const juce::Point<float> keySourceOff { 80.0f, 362.0f };

    // The lambdas copy the points, as these locals are gone when run() calls the actions. The two
    // window sizes come last because nothing restores the size; they are 0.75 and 2 times 1072 x
    // 272.
    steps = {
        { "default", [] {}, 1500 },
        { "knob-pressed", [this, attackKnob] { pressAt (attackKnob); }, 150 },
        { {}, [this, attackKnob] { releaseAt (attackKnob); }, 50 },
        { "setup-view", [this, setupButton] { click (setupButton); }, 300 },
        // Touching a main knob shows its value on the setup view's readout line for 1.5 s.
        { "setup-view-readout", [this, makeupKnob] { click (makeupKnob); }, 200 },
        { {}, [this, setupButton] { click (setupButton); }, 50 },
        // Bypass as the host switches it, through the parameter.
        { "bypassed", [this] { setParameter (id::bypass, 1.0f); }, 800 },
        { {}, [this] { setParameter (id::bypass, 0.0f); }, 50 },
        // The key history advances 100 columns a second; 8.5 s fill all 800.
        { "drawer-sidechain", [this, sidechainButton] { click (sidechainButton); }, 8500 },
        { {}, [this, duckTab] { click (duckTab); }, 100 },
        { "drawer-duck", [this, duckRateQuarter] { click (duckRateQuarter); }, 1000 },
        { {},
          [this, duckRateOff, sidechainTab]
          {
              // The rate is switched off while the duck page is still showing; after the tab click
              // the same spot belongs to the other page.
              click (duckRateOff);
              click (sidechainTab);
          },
          100 },
        { "external-key-absent", [this, keySourceOn] { click (keySourceOn); }, 1000 },
        { {},
          [this, keySourceOff, sidechainButton]
          {
              // Same order here: reset the key source first, then close the drawer that holds it.
              click (keySourceOff);
              click (sidechainButton);
          },
          500 },
        { "scale-0.75", [this] { editor->setSize (804, 204); }, 600 },
        { "scale-2.0", [this] { editor->setSize (2144, 544); }, 600 },
    };
}

void SnapshotSession::advanceFrame()
{
    // Counted first, so audio and display tick both belong to the new frame. A frame is 800
    // samples and a block 480, so frames receive 1, 2 and 2 blocks in turn; multiplying before
    // dividing keeps the sum exact.
    ++frames;
    feedAudio (frames * static_cast<juce::int64> (sampleRate) / framesPerSecond);
    editor->stepDisplayClock (nowMs());
}

// Feeds whole blocks up to the sample position due, and leaves the remainder, less than a block,
// for a later frame.
void SnapshotSession::feedAudio (juce::int64 due)
{
    // The blocks a host would have delivered by now, so that the display ticks find the key
    // history and meters at their real pace.
    const auto phase = 2.0 * juce::MathConstants<double>::pi * toneHz / sampleRate;
    const auto phraseLength = static_cast<juce::int64> (phraseSeconds * sampleRate);
    constexpr auto numPhrases = static_cast<juce::int64> (std::size (phraseGains));

    while (samplesFed + blockSize <= due)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = samplesFed + i;
            // The position counts from the start of the session, so tone and phrases run on across
            // blocks. Sample 30000 falls in phrase 2, gain 0.7; the pattern repeats after 2 s.
            const auto gain = phraseGains[static_cast<size_t> ((n / phraseLength) % numPhrases)];
            const auto sample = gain * static_cast<float> (std::sin (phase * static_cast<double> (n)));
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample (c, i, c < 2 ? sample : 0.0f);
        }

        processor.processBlock (block, midi);
        samplesFed += blockSize;
    }
}

void SnapshotSession::writeSnapshot (const juce::String& name)
{
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, pixelScale);
    const auto file = outputDir.getChildFile (name + ".png");
    // A FileOutputStream appends to an existing file, so an old picture must be removed first.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "fenmo-snapshot: could not write " << file.getFullPathName() << "\n";
        // The run carries on with the next state; run() returns the count.
        ++failures;
        return;
    }

    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
}

juce::MouseEvent SnapshotSession::mouseEventAt (juce::Point<float> designPoint, bool buttonDown) const
{
    const auto scale = panel->getScale();
    // Design coordinates are offset from the panel's by (20, -14) before scaling: the attack knob
    // at (656, 184) becomes (676, 170) at scale 1. The position also serves as the mouse-down
    // position, so the event shows no drag.
    const juce::Point<float> position ((designPoint.x + 20.0f) * scale, (designPoint.y - 14.0f) * scale);
    const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, panel, panel,
                             juce::Time (static_cast<juce::int64> (nowMs())), position, pressTime, 1, false);
}

void SnapshotSession::pressAt (juce::Point<float> designPoint)
{
    // Set before the event is built, because the event carries it; the later release reports the
    // same press time.
    pressTime = juce::Time (static_cast<juce::int64> (nowMs()));
    // Calls the panel's handler directly, without JUCE's search for the component under the mouse,
    // so the panel itself has to find the control at that position.
    panel->mouseDown (mouseEventAt (designPoint, true));
}

void SnapshotSession::releaseAt (juce::Point<float> designPoint) { panel->mouseUp (mouseEventAt (designPoint, false)); }

void SnapshotSession::click (juce::Point<float> designPoint)
{
    // No frame passes between the two, so press and release bear the same time.
    pressAt (designPoint);
    releaseAt (designPoint);
}

void SnapshotSession::setParameter (const char* paramId, float denormalisedValue)
{
    // The host-facing setter takes 0 to 1, hence the conversion. An unknown ID changes nothing.
    if (auto* parameter = processor.valueTreeState.getParameter (paramId))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (denormalisedValue));
}
