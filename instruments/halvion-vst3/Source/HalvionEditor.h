#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Halvion {

class HalvionProcessor;

// A title and one rotary control per parameter, bound to the processor's parameters.
class HalvionEditor final : public juce::AudioProcessorEditor
{
public:
	explicit HalvionEditor (HalvionProcessor& processor);

	void paint (juce::Graphics& g) override;
	void resized () override;

private:
	struct Control
	{
		juce::Slider slider {juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow};
		juce::Label label;
		std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
	};

	std::array<Control, 4> controls;

	JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvionEditor)
};

} // namespace Halvion
