/*
 * Builds one rotary slider and label per parameter, paints a title band over a dark background,
 * and lays the controls out in equal columns below it. Each slider is bound to the processor's
 * parameter of the same id by a SliderAttachment, so dragging it changes the parameter and host
 * changes move it.
 */
#include "HalvionEditor.h"

#include "HalvionProcessor.h"

namespace Halvion {
namespace {
constexpr const char* kParameterIds[] = {"gain", "attack", "release", "waveform"};
constexpr int kTitleHeight = 40;
} // namespace

HalvionEditor::HalvionEditor (HalvionProcessor& processor) : AudioProcessorEditor (processor)
{
	// controls and kParameterIds both have four entries and are indexed together, so their orders
	// must match.
	for (size_t i = 0; i < controls.size (); ++i)
	{
		auto& control = controls[i];
		auto* parameter = processor.parameters.getParameter (kParameterIds[i]);
		control.label.setText (parameter->getName (32), juce::dontSendNotification);
		control.label.setJustificationType (juce::Justification::centred);
		// The attachment keeps slider and parameter in step for as long as it lives, and it is
		// destroyed with its Control.
		control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
		    processor.parameters, kParameterIds[i], control.slider);
		addAndMakeVisible (control.label);
		addAndMakeVisible (control.slider);
	}
	setSize (480, 200);
}

void HalvionEditor::paint (juce::Graphics& g)
{
	g.fillAll (juce::Colour (0xff20242c));
	g.setColour (juce::Colours::white);
	g.setFont (22.0f);
	g.drawText ("Halvion V3", getLocalBounds ().removeFromTop (kTitleHeight), juce::Justification::centred);
}

void HalvionEditor::resized ()
{
	auto area = getLocalBounds ().reduced (10);
	// reduced(10) already took 10 from the top, so removing 30 more starts the controls
	// kTitleHeight below the top.
	area.removeFromTop (kTitleHeight - 10);
	// Example: at 480 wide, 460 remain after the margins, giving four columns of 115.
	const auto width = area.getWidth () / static_cast<int> (controls.size ());
	for (auto& control : controls)
	{
		auto column = area.removeFromLeft (width);
		control.label.setBounds (column.removeFromTop (20));
		control.slider.setBounds (column.reduced (4));
	}
}

} // namespace Halvion
